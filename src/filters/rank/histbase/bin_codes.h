// The image and the mask folded into one padded buffer of bin codes: value + 1
// for a pixel the mask admits, 0 for a refused pixel and for the margins. The
// moving histogram then needs no bounds or mask test per pixel, and reads no
// caller array after this copy (so `out` may share memory with the inputs).
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "histbase/array_grid.h"
#include "histbase/window.h"

namespace vantrel::histbase {

/// Wide enough for every value + 1 of the image type.
template <class Image>
using bin_code = std::conditional_t<sizeof(Image) == 1, uint16_t, uint32_t>;

/// Writes the codes of image lines [first, last) (line = plane * rows + row);
/// `mask` is null when every pixel is admitted. Returns the largest image
/// value of those lines, admitted or not.
template <class Image>
Image encode_lines(const grid& image, const grid* mask, const padded_layout& layout,
                   bin_code<Image>* codes, Py_ssize_t first, Py_ssize_t last) noexcept {
    using code = bin_code<Image>;
    const Py_ssize_t rows = image.extents[1];
    const Py_ssize_t columns = image.extents[2];
    Image largest = 0;
    for (Py_ssize_t line = first; line < last; ++line) {
        const Py_ssize_t plane = line / rows;
        const Py_ssize_t row = line % rows;
        const Image* values = reinterpret_cast<const Image*>(image.line(plane, row));
        code* target = codes + layout.index(plane, row);
        if (mask == nullptr) {
            for (Py_ssize_t column = 0; column < columns; ++column) {
                target[column] = static_cast<code>(values[column] + 1);
                largest = std::max(largest, values[column]);
            }
        } else {
            const char* admitted = mask->line(plane, row);
            for (Py_ssize_t column = 0; column < columns; ++column) {
                target[column] = admitted[column] ? static_cast<code>(values[column] + 1) : 0;
                largest = std::max(largest, values[column]);
            }
        }
    }
    return largest;
}

}  // namespace vantrel::histbase
