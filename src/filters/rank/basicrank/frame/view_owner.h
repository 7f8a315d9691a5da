// The object behind an acquired array_view: it holds the exporter's buffer
// for as long as the view is in use.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

namespace vantrel::basicrank {

/// One acquisition of an array argument.
struct view_owner {
    PyObject_HEAD
    PyObject* argument;  ///< the exporting object, referenced for the owner's life
    Py_buffer buffer;    ///< given back when the owner is destroyed
    /// Changed only by atomic read-modify-write operations.
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t acquisitions;
};

extern PyTypeObject view_owner_type;

/// Requests the buffer of `argument` with `flags` and wraps it in a new owner
/// whose acquisition count is 0; nullptr with the error set on refusal.
view_owner* make_view_owner(PyObject* argument, int flags) noexcept;

}  // namespace vantrel::basicrank
