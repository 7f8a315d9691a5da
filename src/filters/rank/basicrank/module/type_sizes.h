// The test of the instance sizes of the interpreter and NumPy types whose
// layout the module's build assumed.
#pragma once

namespace vantrel::basicrank {

/// Tests `type` of builtins, then fifteen NumPy types, in a fixed order:
/// false with the error set when one is missing, is no type or is smaller
/// than expected, or when a size warning is raised as an error.
bool check_type_sizes() noexcept;

}  // namespace vantrel::basicrank
