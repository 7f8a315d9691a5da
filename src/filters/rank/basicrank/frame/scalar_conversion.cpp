/*
 * Converts a typed entry's shift and n_bins arguments into fixed-width integers, each reporting
 * failure as false with a Python error set. A shift that is not an int first goes through its
 * type's int conversion slot, whose result is checked before it is narrowed to -128..127; n_bins
 * goes through the index protocol instead.
 */
#include "frame/scalar_conversion.h"

#include "owned_ref.h"

namespace vantrel::basicrank {
namespace {

/// An int (or an int subclass) within -128..127.
bool narrow_int(PyObject* value, int8_t& shift) noexcept {
    const long wide = PyLong_AsLong(value);
    // -1 is also a real value, so only a pending error marks failure.
    if (wide == -1 && PyErr_Occurred()) return false;
    // A value such as 200 converts as a long but fails here.
    if (wide < INT8_MIN || wide > INT8_MAX) {
        PyErr_SetString(PyExc_OverflowError, "value too large to convert to signed char");
        return false;
    }
    shift = static_cast<int8_t>(wide);
    return true;
}

/// The int that a type's `__int__` returns (new reference); nullptr with the
/// error set.
PyObject* integer_conversion(PyObject* value) noexcept {
    const PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
    // A type without an int conversion slot ends in TypeError.
    owned_ref result(number != nullptr && number->nb_int != nullptr ? number->nb_int(value) : nullptr);
    if (!result) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "an integer is required");
        return nullptr;
    }
    PyTypeObject* type = Py_TYPE(result.get());
    if (PyLong_CheckExact(result.get())) return result.release();
    if (!PyLong_Check(result.get())) {
        PyErr_Format(PyExc_TypeError, "__%.4s__ returned non-%.4s (type %.200s)", "int", "int",
                     type->tp_name);
        return nullptr;
    }
    // A strict int subclass is accepted, but a warning filter that turns this warning into an
    // error makes the call fail.
    const int warned = PyErr_WarnFormat(
        PyExc_DeprecationWarning, 1,
        "__int__ returned non-int (type %.200s).  The ability to return an instance of a strict "
        "subclass of int is deprecated, and may be removed in a future version of Python.",
        type->tp_name);
    return warned == 0 ? result.release() : nullptr;
}

}  // namespace

bool convert_shift(PyObject* value, int8_t& shift) noexcept {
    if (PyLong_Check(value)) return narrow_int(value, shift);
    const owned_ref converted(integer_conversion(value));
    return converted && narrow_int(converted.get(), shift);
}

bool convert_n_bins(PyObject* value, Py_ssize_t& n_bins) noexcept {
    const owned_ref index(PyLong_CheckExact(value) ? Py_NewRef(value) : PyNumber_Index(value));
    if (!index) return false;
    n_bins = PyLong_AsSsize_t(index.get());
    return n_bins != -1 || !PyErr_Occurred();
}

}  // namespace vantrel::basicrank
