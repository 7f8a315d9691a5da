// Arrays as the engine walks them: every array is seen with three spatial
// axes (planes, rows, columns) and a value axis, so one traversal serves 2-D
// and 3-D calls alike.
#pragma once

#include <Python.h>

#include "engine_interface.h"

namespace vantrel::histbase {

/// An array as (planes, rows, columns, values). A 2-D array gains a leading
/// plane axis of extent 1; arrays other than `out` a trailing value axis of
/// extent 1. Strides are in bytes; an added axis has stride 0.
struct grid {
    char* data;
    Py_ssize_t extents[4];
    Py_ssize_t strides[4];

    /// Lines are the (plane, row) pairs in C order.
    Py_ssize_t lines() const noexcept { return extents[0] * extents[1]; }
    Py_ssize_t pixels() const noexcept { return lines() * extents[2]; }
    char* line(Py_ssize_t plane, Py_ssize_t row) const noexcept {
        return data + plane * strides[0] + row * strides[1];
    }
};

/// The record's first `spatial_axes` axes (2 or 3) as planes, rows and
/// columns, and with `has_values` its next axis as the value axis.
inline grid as_grid(const array_view& view, int spatial_axes, bool has_values) noexcept {
    grid seen{view.data, {1, 1, 1, 1}, {0, 0, 0, 0}};
    const int first = 3 - spatial_axes;
    const int axes = spatial_axes + (has_values ? 1 : 0);
    for (int axis = 0; axis < axes; ++axis) {
        seen.extents[first + axis] = view.extents[axis];
        seen.strides[first + axis] = view.strides[axis];
    }
    return seen;
}

}  // namespace vantrel::histbase
