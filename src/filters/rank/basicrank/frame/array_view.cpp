/*
 * Acquires an array argument through the buffer protocol into a view_owner, checks it against the
 * slot's axis count, element format, item size and layout, and copies its pointer, extents,
 * strides and suboffsets into an array_view record. Each successful acquire_view adds one to the
 * owner's acquisition count, and release_view takes one off, dropping the owner's reference when
 * the count falls to zero, so the two calls must be paired. None passes through as a record whose
 * owner is None and that holds no buffer.
 */
#include "frame/array_view.h"

#include <atomic>
#include <cstdio>

#include "frame/buffer_format.h"
#include "frame/view_owner.h"
#include "frame/failure.h"

namespace vantrel::basicrank {
namespace {

/// Format text and C-contiguous layout (with extents and strides).
constexpr int view_request = PyBUF_FORMAT | PyBUF_C_CONTIGUOUS;

/// The number of axes the buffer describes; a buffer without extents counts
/// as one axis, as the buffer protocol reads it.
int buffer_axes(const Py_buffer& buffer) noexcept {
    // Example: ndim 2 with no shape counts as 1 axis, so a two-axis slot rejects it; ndim 0 stays
    // 0.
    return buffer.ndim > 0 && buffer.shape == nullptr ? 1 : buffer.ndim;
}

bool check_axes(const Py_buffer& buffer, int axes) noexcept {
    if (buffer_axes(buffer) == axes) return true;
    PyErr_Format(PyExc_ValueError, "Buffer has wrong number of dimensions (expected %d, got %d)",
                 axes, buffer_axes(buffer));
    return false;
}

const char* plural(Py_ssize_t count) noexcept { return count > 1 ? "s" : ""; }

bool check_item_size(const Py_buffer& buffer, const element_type& type) noexcept {
    if (buffer.itemsize == type.size) return true;
    PyErr_Format(PyExc_ValueError,
                 "Item size of buffer (%zu byte%s) does not match size of '%s' (%zu byte%s)",
                 static_cast<size_t>(buffer.itemsize), plural(buffer.itemsize), type.name,
                 static_cast<size_t>(type.size), plural(type.size));
    return false;
}

/// Every axis must be reachable by plain strides, the last one dense.
bool check_axis_access(const Py_buffer& buffer) noexcept {
    const int last = buffer.ndim - 1;
    for (int axis = 0; axis <= last; ++axis) {
        // Axes of extent 0 or 1 are never stepped along, so their strides go untested; their
        // suboffsets are still checked below.
        if (buffer.shape[axis] > 1) {
            if (buffer.strides != nullptr) {
                const Py_ssize_t stride = buffer.strides[axis];
                // The last axis must step by exactly one item; other axes need a stride of at
                // least one item either way, e.g. itemsize 4 accepts 12 or -8 but not 2.
                const bool dense = axis == last ? stride == buffer.itemsize
                                                : stride >= buffer.itemsize || stride <= -buffer.itemsize;
                if (!dense) return fail(PyExc_ValueError, "Buffer and memoryview are not contiguous in the same dimension.");
            } else if (buffer.suboffsets != nullptr) {
                return fail(PyExc_ValueError, "Buffer exposes suboffsets but no strides");
            }
        }
        // A non-negative suboffset means a pointer must be followed on that axis, which the
        // record's plain stride indexing cannot do.
        if (buffer.suboffsets != nullptr && buffer.suboffsets[axis] >= 0) {
            PyErr_Format(PyExc_ValueError, "Buffer not compatible with direct access in dimension %d.",
                         axis);
            return false;
        }
    }
    return true;
}

bool check_c_order(const Py_buffer& buffer) noexcept {
    if (buffer.strides == nullptr) return true;
    // Unsigned, so that extents of a lying exporter wrap instead of overflowing.
    size_t expected = static_cast<size_t>(buffer.itemsize);
    // From the last axis back, each stride must equal the item size times the later extents, e.g.
    // float32 shape (3, 5) expects strides 4 then 20.
    for (int axis = buffer.ndim - 1; axis >= 0; --axis) {
        if (buffer.shape[axis] > 1 && static_cast<size_t>(buffer.strides[axis]) != expected)
            return fail(PyExc_ValueError, "Buffer not C contiguous.");
        expected *= static_cast<size_t>(buffer.shape[axis]);
    }
    return true;
}

/// The tests after the buffer request, in their fixed order.
bool check_buffer(const Py_buffer& buffer, const element_type& type, int axes) noexcept {
    if (!check_axes(buffer, axes)) return false;
    // A missing format means unsigned bytes, as the buffer protocol defines.
    if (!check_buffer_format(buffer.format != nullptr ? buffer.format : "B", type)) return false;
    if (!check_item_size(buffer, type)) return false;
    if (buffer.len <= 0) return true;  // no element: no layout to test
    return check_axis_access(buffer) && check_c_order(buffer);
}

void fill_record(const Py_buffer& buffer, array_view& view) noexcept {
    view.data = static_cast<char*>(buffer.buf);
    // Without strides the buffer is C-contiguous, so strides are built from the last axis back:
    // shape (3, 5) with itemsize 4 gives 4, then 4 * 5 = 20.
    for (int axis = buffer.ndim - 1; axis >= 0; --axis) {
        view.extents[axis] = buffer.shape[axis];
        if (buffer.strides != nullptr) view.strides[axis] = buffer.strides[axis];
        else if (axis == buffer.ndim - 1) view.strides[axis] = buffer.itemsize;
        else view.strides[axis] = view.strides[axis + 1] * view.extents[axis + 1];
        // -1 marks an axis without suboffset, the same rule check_axis_access tests with >= 0.
        view.suboffsets[axis] = buffer.suboffsets != nullptr ? buffer.suboffsets[axis] : -1;
    }
}

// Ends the process: a count below one on release means the record was never acquired or was
// already released.
[[noreturn]] void report_broken_count(int32_t count, int release_site) noexcept {
    char text[64];
    std::snprintf(text, sizeof text, "Acquisition count is %d (line %d)", count, release_site);
    Py_FatalError(text);
}

}  // namespace

bool acquire_view(PyObject* argument, const element_type& type, int axes, bool writable,
                  array_view& view) noexcept {
    // Reset first, so that a failed acquisition leaves no stale pointer or owner in the record.
    view = array_view{};
    if (argument == Py_None) {
        view.owner = Py_None;
        return true;
    }
    view_owner* owner = make_view_owner(argument, writable ? view_request | PyBUF_WRITABLE : view_request);
    if (owner == nullptr) return false;
    if (!check_buffer(owner->buffer, type, axes)) {
        // The owner is dropped before its count was raised, so a failed check keeps nothing.
        Py_DECREF(owner);
        return false;
    }
    fill_record(owner->buffer, view);
    // The reference from make_view_owner passes to the record and is dropped only when this count
    // returns to zero.
    std::atomic_ref(owner->acquisitions).fetch_add(1);
    view.owner = reinterpret_cast<PyObject*>(owner);
    return true;
}

void release_view(array_view& view, int release_site) noexcept {
    if (is_none(view)) return;
    PyObject* held = view.owner;
    std::atomic_ref count(reinterpret_cast<view_owner*>(held)->acquisitions);
    const int32_t before = count.load(std::memory_order_relaxed);
    // Checked before the decrement, so a broken count stops here instead of dropping the owner
    // again.
    if (before < 1) report_broken_count(before, release_site);
    view.owner = nullptr;
    // Only the release that takes the count from 1 to 0 drops the reference, e.g. two acquisitions
    // need two releases.
    if (count.fetch_sub(1) == 1) Py_DECREF(held);
}

// Must succeed at start-up before any acquire_view creates an owner.
bool ready_view_types() noexcept { return PyType_Ready(&view_owner_type) == 0; }

}  // namespace vantrel::basicrank
