// The image and the mask folded into one padded buffer of bin codes: value + 1
// for a pixel the mask admits, 0 for a refused pixel and for the margins. The
// moving histogram then needs no bounds or mask test per pixel, and reads no
// caller array after this copy (so `out` may share memory with the inputs).
//
// Other threads may write the caller's arrays while this runs: each image and
// mask value is read exactly once, and the codes and the largest value are
// derived from that one read, so a changed value can never pass the n_bins
// check as one value and be counted as another.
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

/// Copies one line of image values into `target` (one read per value), then
/// turns the private copy into codes. Returns the largest value of the line,
/// admitted or not.
template <class Image>
Image encode_line(const Image* values, const char* admitted, bin_code<Image>* target,
                  Py_ssize_t columns) noexcept {
    using code = bin_code<Image>;
    for (Py_ssize_t column = 0; column < columns; ++column) target[column] = values[column];
    code largest = 0;
    for (Py_ssize_t column = 0; column < columns; ++column)
        largest = std::max(largest, target[column]);
    if (admitted == nullptr) {
        for (Py_ssize_t column = 0; column < columns; ++column)
            target[column] = static_cast<code>(target[column] + 1);
    } else {
        for (Py_ssize_t column = 0; column < columns; ++column)
            target[column] = admitted[column] ? static_cast<code>(target[column] + 1) : code{0};
    }
    return static_cast<Image>(largest);
}

/// Writes the codes of image lines [first, last) (line = plane * rows + row);
/// `mask` is null when every pixel is admitted. Returns the largest image
/// value of those lines, admitted or not.
template <class Image>
Image encode_lines(const grid& image, const grid* mask, const padded_layout& layout,
                   bin_code<Image>* codes, Py_ssize_t first, Py_ssize_t last) noexcept {
    const Py_ssize_t rows = image.extents[1];
    const Py_ssize_t columns = image.extents[2];
    Image largest = 0;
    for (Py_ssize_t line = first; line < last; ++line) {
        const Py_ssize_t plane = line / rows;
        const Py_ssize_t row = line % rows;
        const Image* values = reinterpret_cast<const Image*>(image.line(plane, row));
        const char* admitted = mask == nullptr ? nullptr : mask->line(plane, row);
        bin_code<Image>* const code_line = codes + layout.index(plane, row);
        largest = std::max(largest, encode_line<Image>(values, admitted, code_line, columns));
    }
    return largest;
}

}  // namespace vantrel::histbase
