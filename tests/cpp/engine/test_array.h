// Owning C-contiguous arrays, handed to the engine as array_view records.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine_interface.h"

namespace vantrel::engine_tests {

template <class T>
class test_array {
  public:
    explicit test_array(std::vector<Py_ssize_t> extents, T fill = T{})
        : extents_(std::move(extents)), values_(static_cast<size_t>(count(extents_)), fill) {}

    /// A record as the filter module makes it; any owner but None will do.
    array_view view() {
        array_view record{Py_Ellipsis, reinterpret_cast<char*>(values_.data()), {}, {}, {}};
        Py_ssize_t stride = sizeof(T);
        for (int axis = axes() - 1; axis >= 0; --axis) {
            record.extents[axis] = extents_[static_cast<size_t>(axis)];
            record.strides[axis] = stride;
            record.suboffsets[axis] = -1;
            stride *= record.extents[axis];
        }
        return record;
    }

    int axes() const { return static_cast<int>(extents_.size()); }
    const std::vector<Py_ssize_t>& extents() const { return extents_; }
    std::vector<T>& values() { return values_; }
    const std::vector<T>& values() const { return values_; }

  private:
    static Py_ssize_t count(const std::vector<Py_ssize_t>& extents) {
        Py_ssize_t total = 1;
        for (const Py_ssize_t extent : extents) total *= extent;
        return total;
    }

    std::vector<Py_ssize_t> extents_;
    std::vector<T> values_;
};

/// The record of a None argument.
inline array_view none_view() { return array_view{Py_None, nullptr, {}, {}, {}}; }

/// Extents as (planes, rows, columns): a 2-D array has one plane.
inline std::array<Py_ssize_t, 3> as_volume(const std::vector<Py_ssize_t>& extents) {
    return extents.size() == 2 ? std::array<Py_ssize_t, 3>{1, extents[0], extents[1]}
                               : std::array<Py_ssize_t, 3>{extents[0], extents[1], extents[2]};
}

/// Sets every value to draw().
template <class T, class Draw>
void fill_with(test_array<T>& array, Draw draw) {
    for (T& value : array.values()) value = static_cast<T>(draw());
}

}  // namespace vantrel::engine_tests
