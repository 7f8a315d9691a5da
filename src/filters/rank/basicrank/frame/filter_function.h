// The callable type of the module's public filter functions and of their
// typed entries: one type, told apart by whether it holds a signature table.
#pragma once

#include <Python.h>

#include "frame/filter_identity.h"

namespace vantrel::basicrank {

/// Readies the callable type and the constants it hands out (start-up).
bool ready_filter_function_type() noexcept;

/// A typed entry whose call runs `routine(filter, args, kwargs)`, with the
/// module's globals and empty defaults; new reference, or nullptr with the
/// error set.
PyObject* new_typed_entry(const filter_identity& filter, entry_routine routine, PyObject* name,
                          PyObject* qualname, PyObject* code) noexcept;

/// A filter function that selects its typed entry from `signatures` (which
/// it then holds) and calls it; new reference, or nullptr with the error set.
PyObject* new_filter_function(const filter_identity& filter, PyObject* signatures, PyObject* name,
                              PyObject* code) noexcept;

}  // namespace vantrel::basicrank
