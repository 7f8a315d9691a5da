// The test of NumPy's native interface table at start-up.
#pragma once

namespace vantrel::basicrank {

/// Takes the `_ARRAY_API` table of numpy.core._multiarray_umath and tests
/// its ABI version, feature version and byte order. On failure returns false
/// with ImportError "numpy.core.multiarray failed to import" set over the
/// cause. The exception being handled, if any, is the same afterwards.
bool check_numpy_interface() noexcept;

}  // namespace vantrel::basicrank
