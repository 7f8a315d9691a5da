// The engine's variants can be called by any code holding their capsules, so
// each record is checked to describe a plain C-contiguous array before the
// engine computes a single address from it.
#pragma once

#include <Python.h>

#include <cstdint>

#include "engine_interface.h"

namespace vantrel::histbase {

enum class layout_fault { none, negative_extent, no_data, misaligned, not_contiguous, too_large };

/// What is wrong with the layout of a record of `axes` axes and items of
/// `item_size` bytes: extents must be non-negative, and a non-empty array must
/// have data aligned to its item size and strides that are C-contiguous on
/// every axis longer than 1.
inline layout_fault find_layout_fault(const array_view& view, int axes,
                                      Py_ssize_t item_size) noexcept {
    bool empty = false;
    for (int axis = 0; axis < axes; ++axis) {
        if (view.extents[axis] < 0) return layout_fault::negative_extent;
        empty = empty || view.extents[axis] == 0;
    }
    if (empty) return layout_fault::none;
    if (view.data == nullptr) return layout_fault::no_data;
    if (reinterpret_cast<uintptr_t>(view.data) % static_cast<uintptr_t>(item_size) != 0)
        return layout_fault::misaligned;
    Py_ssize_t expected = item_size;
    for (int axis = axes - 1; axis >= 0; --axis) {
        if (view.extents[axis] != 1 && view.strides[axis] != expected)
            return layout_fault::not_contiguous;
        if (__builtin_mul_overflow(expected, view.extents[axis], &expected))
            return layout_fault::too_large;
    }
    return layout_fault::none;
}

}  // namespace vantrel::histbase
