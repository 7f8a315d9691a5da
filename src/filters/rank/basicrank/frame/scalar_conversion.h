// Converting a typed entry's scalar arguments to fixed-width integers.
#pragma once

#include <Python.h>

#include <cstdint>

namespace vantrel::basicrank {

/// A shift: an int taken by value, any other object through its `__int__`
/// alone; -128..127. False with the error set.
bool convert_shift(PyObject* value, int8_t& shift) noexcept;

/// n_bins: an int taken by value, any other object through the index
/// protocol; the signed 64-bit range. False with the error set.
bool convert_n_bins(PyObject* value, Py_ssize_t& n_bins) noexcept;

}  // namespace vantrel::basicrank
