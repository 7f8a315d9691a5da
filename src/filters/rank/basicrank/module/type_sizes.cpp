/*
 * Checks at start-up that types from builtins and numpy are at least as large as the build
 * assumed. check_type_sizes imports each listed module in turn and, while holding it, looks up
 * each type by name and compares its tp_basicsize against the table. A smaller size raises a
 * ValueError. A larger size raises a RuntimeWarning, but only for entries marked to warn. The
 * first failure stops the scan.
 */
#include "module/type_sizes.h"

#include <Python.h>

#include <cstdio>
#include <span>

#include "owned_ref.h"

namespace vantrel::basicrank {
namespace {

/// A type and the instance size the build assumed for it.
struct expected_size {
    const char* type_name;
    Py_ssize_t size;
    bool warn_if_larger;  ///< otherwise a larger size is accepted silently
};

/// The types of one module, tested while the module is held.
struct module_types {
    const char* module_name;
    // Points into a static table, so the span never outlives its data.
    std::span<const expected_size> types;
};

constexpr expected_size builtins_types[] = {{"type", 888, true}};

// Sizes as the NumPy 1.26 headers declare them.
constexpr expected_size numpy_types[] = {
    {"dtype", 96, false},          {"flatiter", 2632, false},     {"broadcast", 560, false},
    {"ndarray", 88, false},        {"generic", 16, true},         {"number", 16, true},
    {"integer", 16, true},         {"signedinteger", 16, true},   {"unsignedinteger", 16, true},
    {"inexact", 16, true},         {"floating", 16, true},        {"complexfloating", 16, true},
    {"flexible", 16, true},        {"character", 16, true},       {"ufunc", 216, false},
};

constexpr module_types tested_modules[] = {
    {"builtins", builtins_types},
    {"numpy", numpy_types},
};

bool check_type(PyObject* module, const char* module_name, const expected_size& expected) noexcept {
    const owned_ref object(PyObject_GetAttrString(module, expected.type_name));
    if (!object) return false;
    if (!PyType_Check(object.get())) {
        PyErr_Format(PyExc_TypeError, "%.200s.%.200s is not a type object", module_name,
                     expected.type_name);
        return false;
    }
    // For an entry with warn_if_larger false, for example ndarray at 88, an actual size of 96
    // passes without notice.
    const Py_ssize_t actual = reinterpret_cast<PyTypeObject*>(object.get())->tp_basicsize;
    // Compared as unsigned, so a negative size counts as very large rather than too small.
    const auto unsigned_actual = static_cast<size_t>(actual);
    const auto unsigned_expected = static_cast<size_t>(expected.size);
    if (unsigned_actual < unsigned_expected) {
        PyErr_Format(PyExc_ValueError,
                     "%.200s.%.200s size changed, may indicate binary incompatibility. "
                     "Expected %zd from C header, got %zd from PyObject",
                     module_name, expected.type_name, expected.size, actual);
        return false;
    }
    if (unsigned_actual > unsigned_expected && expected.warn_if_larger) {
        char message[200];
        // snprintf truncates the message to 199 characters when the names are long.
        std::snprintf(message, sizeof message,
                      "%s.%s size changed, may indicate binary incompatibility. "
                      "Expected %zd from C header, got %zd from PyObject",
                      module_name, expected.type_name, expected.size, actual);
        // Under a warnings filter that raises, PyErr_WarnEx returns -1 with the error set, and the
        // check fails.
        return PyErr_WarnEx(PyExc_RuntimeWarning, message, 0) == 0;
    }
    return true;
}

}  // namespace

bool check_type_sizes() noexcept {
    for (const module_types& tested : tested_modules) {
        const owned_ref module(PyImport_ImportModule(tested.module_name));
        // Each module is released after its types are checked, before the next import.
        if (!module) return false;
        for (const expected_size& expected : tested.types) {
            if (!check_type(module.get(), tested.module_name, expected)) return false;
        }
    }
    return true;
}

}  // namespace vantrel::basicrank
