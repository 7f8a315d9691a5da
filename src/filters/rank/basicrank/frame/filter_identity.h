// What identifies one filter to its typed entries, and the entry routine type.
#pragma once

#include <Python.h>

#include <array>

#include "engine_interface.h"

namespace vantrel::basicrank {

/// Fixed per filter; lives for the process.
struct filter_identity {
    const char* name;            ///< "_autolevel": stands in argument messages
    const char* traceback_name;  ///< "vantrel.filters.rank.basicrank._autolevel"
    int dimension;               ///< 2 or 3
    int definition_line;         ///< base of the traceback lines
};

/// A typed entry's routine: binds, validates, runs the engine; new reference
/// to None, or nullptr with the error set. Not noexcept: the forced unwind
/// that ends a thread taking the interpreter lock back during finalisation
/// passes through it.
using entry_routine = PyObject* (*)(const filter_identity&, PyObject* args, PyObject* kwargs);

/// A filter's 8 typed-entry routines, in signature key order.
using filter_entries = std::array<entry_routine, key_count>;

}  // namespace vantrel::basicrank
