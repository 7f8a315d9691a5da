// The registration table of the module's 37 filters, in definition order,
// and the registration of their filter functions into the module namespace.
#pragma once

#include <Python.h>

#include "frame/kernel_levels.h"

namespace vantrel::basicrank {

/// Creates the signature keys, the argument-name tuples and the code
/// objects of all 37 filters (start-up, before any import).
bool prepare_registry() noexcept;

/// Creates, in definition order, the typed entries, signature table and
/// filter function of every filter from `level`'s bindings, and stores the
/// filter function in `namespace_dict` under the filter's name. On failure
/// returns false with the error set and `failing_line` set to the definition
/// line of the filter being registered.
bool register_filters(PyObject* namespace_dict, const level_table& level, int& failing_line) noexcept;

}  // namespace vantrel::basicrank
