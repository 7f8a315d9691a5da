// The import of the sixteen engine variants from the sibling engine modules.
#pragma once

namespace vantrel::basicrank {

/// Binds the eight `_core` variants of vantrel.filters.rank.histbase, then
/// the eight `_core_3D` variants of vantrel.filters.rank.histbase_3d, each
/// only when its capsule carries the exact signature text; false with the
/// error set at the first failure (variants bound before it stay bound).
bool import_engines() noexcept;

}  // namespace vantrel::basicrank
