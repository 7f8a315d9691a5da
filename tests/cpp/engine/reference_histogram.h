// The oracle: every pixel's histogram counted directly from its definition.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "test_array.h"

namespace vantrel::engine_tests {

struct pixel_histogram {
    double population = 0.0;
    std::map<Py_ssize_t, int64_t> occupied;  ///< bin -> count, non-zero counts only
};

/// For each pixel in C order: its histogram when the mask admits it, nothing
/// otherwise. The footprint centre is extent // 2 plus the shift on each axis;
/// `shifts` are (plane, row, column) and a 2-D call has plane shift 0.
template <class Image>
std::vector<std::optional<pixel_histogram>> reference_histograms(
    const test_array<Image>& image, const test_array<char>& footprint,
    const test_array<char>* mask, const std::array<int, 3>& shifts) {
    const auto extent = as_volume(image.extents());
    const auto reach = as_volume(footprint.extents());
    const auto flat = [](const std::array<Py_ssize_t, 3>& e, Py_ssize_t z, Py_ssize_t y,
                         Py_ssize_t x) { return static_cast<size_t>((z * e[1] + y) * e[2] + x); };
    const auto admitted = [&](size_t index) {
        return mask == nullptr || mask->values()[index] != 0;
    };
    std::array<Py_ssize_t, 3> centre;
    for (size_t axis = 0; axis < 3; ++axis) centre[axis] = reach[axis] / 2 + shifts[axis];

    std::vector<std::optional<pixel_histogram>> result;
    for (Py_ssize_t z = 0; z < extent[0]; ++z)
        for (Py_ssize_t y = 0; y < extent[1]; ++y)
            for (Py_ssize_t x = 0; x < extent[2]; ++x) {
                if (!admitted(flat(extent, z, y, x))) {
                    result.emplace_back();
                    continue;
                }
                pixel_histogram histogram;
                for (Py_ssize_t qz = 0; qz < reach[0]; ++qz)
                    for (Py_ssize_t qy = 0; qy < reach[1]; ++qy)
                        for (Py_ssize_t qx = 0; qx < reach[2]; ++qx) {
                            if (footprint.values()[flat(reach, qz, qy, qx)] == 0) continue;
                            const Py_ssize_t nz = z + qz - centre[0];
                            const Py_ssize_t ny = y + qy - centre[1];
                            const Py_ssize_t nx = x + qx - centre[2];
                            if (nz < 0 || ny < 0 || nx < 0 || nz >= extent[0] || ny >= extent[1] ||
                                nx >= extent[2])
                                continue;
                            const size_t at = flat(extent, nz, ny, nx);
                            if (!admitted(at)) continue;
                            ++histogram.occupied[image.values()[at]];
                            histogram.population += 1.0;
                        }
                result.push_back(histogram);
            }
    return result;
}

}  // namespace vantrel::engine_tests
