/*
 * Matches a Python call's positional tuple and keyword dict against 7 parameter slots for 2-D
 * filters or 8 for 3-D filters. ready_parameter_names must succeed before bind_arguments, because
 * keyword lookups use its interned name objects. Positional arguments fill the leading slots, and
 * every later slot must come from a keyword. Leftover keywords either set a keyword slot again or
 * raise TypeError.
 */
#include "frame/argument_binding.h"

#include <iterator>

namespace vantrel::basicrank {
namespace {

// Array order is slot order: positional argument i binds to name i.
constexpr const char* names_2d[] = {"image", "footprint", "mask", "out", "shift_x", "shift_y",
                                    "n_bins"};
constexpr const char* names_3d[] = {"image",   "footprint", "mask",    "out",
                                    "shift_x", "shift_y",   "shift_z", "n_bins"};

/// The parameter names of each dimension as interned strings, made at
/// start-up and kept for the process.
PyObject* interned_names[2][max_parameters];

// Any dimension other than 3 gets the 2-D names.
PyObject* const* parameter_names(int dimension) noexcept {
    return interned_names[dimension == 3 ? 1 : 0];
}

// Always returns false, so callers can return its result directly; "exactly" fits because no
// parameter has a default.
bool fail_count(const char* message_name, int count, Py_ssize_t given) noexcept {
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 message_name, "exactly", static_cast<Py_ssize_t>(count), "s", given);
    return false;
}

/// Index of the parameter that `key` names, or -1: the very name object
/// first, then a string of equal text.
int find_parameter(PyObject* key, PyObject* const* names, int count) noexcept {
    for (int index = 0; index < count; ++index)
        if (key == names[index]) return index;
    if (!PyUnicode_Check(key)) return -1;
    for (int index = 0; index < count; ++index)
        if (PyUnicode_Compare(key, names[index]) == 0) return index;
    return -1;
}

/// The keywords that the lookups by name did not take: one that names a
/// parameter bound by keyword sets it again; the first other one fails.
bool check_surplus_keywords(const char* message_name, PyObject* kwargs, PyObject* const* names,
                            int count, Py_ssize_t positional,
                            owned_ref (&bound)[max_parameters]) noexcept {
    Py_ssize_t position = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
        const int index = find_parameter(key, names, count);
        // An unknown name gives -1, which is below any positional count, so it falls through to
        // the errors.
        if (index >= positional) {
            bound[index] = owned_ref::borrow(value);
            continue;
        }
        if (!PyUnicode_Check(key))
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", message_name);
        else if (index >= 0)
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                         message_name, key);
        else
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                         message_name, key);
        return false;
    }
    return true;
}

}  // namespace

// A later call keeps names already interned and retries only the null slots.
bool ready_parameter_names() noexcept {
    const auto intern = [](const auto& texts, PyObject** names) {
        for (size_t index = 0; index < std::size(texts); ++index) {
            if (names[index] == nullptr) names[index] = PyUnicode_InternFromString(texts[index]);
            if (names[index] == nullptr) return false;
        }
        return true;
    };
    return intern(names_2d, interned_names[0]) && intern(names_3d, interned_names[1]);
}

bool bind_arguments(const char* message_name, int dimension, PyObject* args, PyObject* kwargs,
                    owned_ref (&bound)[max_parameters]) noexcept {
    const int count = dimension == 3 ? 8 : 7;
    const Py_ssize_t positional = PyTuple_GET_SIZE(args);
    // In 2-D, 8 positional arguments fail, and so do 6 positional arguments with no keywords.
    if (positional > count || (kwargs == nullptr && positional != count))
        return fail_count(message_name, count, positional);
    for (Py_ssize_t index = 0; index < positional; ++index)
        bound[index] = owned_ref::borrow(PyTuple_GET_ITEM(args, index));
    if (kwargs == nullptr) return true;

    PyObject* const* names = parameter_names(dimension);
    Py_ssize_t taken = 0;
    // The first missing keyword reports its own index as the count given: a 2-D call with 5
    // positional arguments and no shift_y reports 5.
    for (Py_ssize_t index = positional; index < count; ++index, ++taken) {
        bound[index] = owned_ref::borrow(PyDict_GetItemWithError(kwargs, names[index]));
        // Null without a pending error means the key is absent; with an error, the lookup itself
        // failed.
        if (!bound[index])
            return PyErr_Occurred() ? false : fail_count(message_name, count, index);
    }
    // taken is count - positional, so an equal dict size means no keyword is left over.
    if (PyDict_GET_SIZE(kwargs) == taken) return true;
    return check_surplus_keywords(message_name, kwargs, names, count, positional, bound);
}

}  // namespace vantrel::basicrank
