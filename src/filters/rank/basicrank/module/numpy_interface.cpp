/*
 * Verifies at start-up that NumPy's native function table matches what the module was built for.
 * take_table imports the multiarray module and takes the table pointer from its `_ARRAY_API`
 * capsule. test_table then calls three table functions by fixed position: the ABI version must
 * match exactly, the feature version is a minimum, and the byte order must be little endian. On
 * any failure, replace_cause adds traceback entries and wraps ordinary exceptions in an
 * ImportError. check_numpy_interface restores the previously handled exception in every case.
 */
#include "module/numpy_interface.h"

#include <Python.h>

#include "frame/failure.h"
#include "owned_ref.h"
#include "frame/traceback.h"

namespace vantrel::basicrank {
namespace {

/// What the module requires of NumPy's interface table.
constexpr unsigned int required_abi_version = 0x1000009;
// A minimum: a newer feature version passes, an older one fails.
constexpr unsigned int required_feature_version = 14;
constexpr int little_endian = 1;
constexpr int unknown_endian = 0;

/// Positions in the table of the functions the test calls.
constexpr int abi_version_entry = 0;
constexpr int byte_order_entry = 210;
constexpr int feature_version_entry = 211;

using version_function = unsigned int (*)();
using byte_order_function = int (*)();

/// Traceback names and lines that place a failure in NumPy's import step.
constexpr const char* import_step_name = "numpy.import_array";
// Line numbers written into the traceback entries: one on the original error, one on the
// ImportError that replaces it.
constexpr int cause_line = 943;
constexpr int import_error_line = 945;

/// The table's address; false with the cause set.
bool take_table(void**& table) noexcept {
    // An import failure keeps the import's own error as the cause.
    const owned_ref multiarray(PyImport_ImportModule("numpy.core._multiarray_umath"));
    if (!multiarray) return false;
    const owned_ref capsule(PyObject_GetAttrString(multiarray.get(), "_ARRAY_API"));
    if (!capsule) return fail(PyExc_AttributeError, "_ARRAY_API not found");
    if (!PyCapsule_CheckExact(capsule.get()))
        return fail(PyExc_RuntimeError, "_ARRAY_API is not PyCapsule object");
    table = static_cast<void**>(PyCapsule_GetPointer(capsule.get(), nullptr));
    if (table == nullptr) return fail(PyExc_RuntimeError, "_ARRAY_API is NULL pointer");
    return true;
}

bool test_table(void** table) noexcept {
    // Checked first, so the feature and byte-order entries are called only after the ABI version
    // matches exactly.
    const unsigned int abi_version = reinterpret_cast<version_function>(table[abi_version_entry])();
    if (abi_version != required_abi_version) {
        PyErr_Format(PyExc_RuntimeError,
                     "module compiled against ABI version 0x%x but this version of numpy is 0x%x",
                     required_abi_version, abi_version);
        return false;
    }
    const unsigned int feature_version =
        reinterpret_cast<version_function>(table[feature_version_entry])();
    if (feature_version < required_feature_version) {
        PyErr_Format(PyExc_RuntimeError,
                     "module compiled against API version 0x%x but this version of numpy is 0x%x",
                     required_feature_version, feature_version);
        return false;
    }
    const int byte_order = reinterpret_cast<byte_order_function>(table[byte_order_entry])();
    // Two separate failures: an unknown result, and any value other than little_endian.
    if (byte_order == unknown_endian)
        return fail(PyExc_RuntimeError, "FATAL: module compiled as unknown endian");
    if (byte_order != little_endian)
        return fail(PyExc_RuntimeError,
                    "FATAL: module compiled as little endian, but detected different "
                    "endianness at runtime");
    return true;
}

/// An Exception becomes the context of the ImportError that replaces it;
/// anything else (KeyboardInterrupt, ...) passes with its entry only.
void replace_cause() noexcept {
    add_traceback(import_step_name, cause_line);
    // Only Exception subclasses are wrapped; KeyboardInterrupt and other BaseException-only errors
    // propagate unchanged, carrying just the first entry.
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching and normalizing lets the value carry its traceback. Setting it as the handled
    // exception makes it the context of the ImportError raised next.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    PyErr_SetExcInfo(type, value, traceback);  // handled now: the next error's context
    PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
    add_traceback(import_step_name, import_error_line);
}

}  // namespace

bool check_numpy_interface() noexcept {
    PyObject* handled_type = nullptr;
    PyObject* handled_value = nullptr;
    PyObject* handled_traceback = nullptr;
    // Saves the handled exception, because replace_cause overwrites it. The final PyErr_SetExcInfo
    // hands these references back.
    PyErr_GetExcInfo(&handled_type, &handled_value, &handled_traceback);
    void** table = nullptr;
    // Short-circuit: the table is tested only when it was taken.
    const bool passed = take_table(table) && test_table(table);
    if (!passed) replace_cause();
    PyErr_SetExcInfo(handled_type, handled_value, handled_traceback);
    return passed;
}

}  // namespace vantrel::basicrank
