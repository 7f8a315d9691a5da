// The error exit of a check: one helper for the whole module.
#pragma once

#include <Python.h>

namespace vantrel::basicrank {

/// Sets an error of `type` with `text` and returns false, so that a check
/// can fail in one statement.
inline bool fail(PyObject* type, const char* text) noexcept {
    PyErr_SetString(type, text);
    return false;
}

}  // namespace vantrel::basicrank
