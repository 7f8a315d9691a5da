// The footprint as the engine uses it: index offsets into the padded code
// buffer, for the whole window and for the positions that enter and leave it
// when the centre moves by one pixel.
#pragma once

#include <Python.h>

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "histbase/array_grid.h"

namespace vantrel::histbase {

/// (plane, row, column).
using position = std::array<Py_ssize_t, 3>;

/// The code buffer: the image with margins on every side, wide enough that
/// every kept footprint position of every pixel lands inside it. Indices and
/// strides count elements.
struct padded_layout {
    Py_ssize_t extents[3];
    Py_ssize_t strides[3];
    Py_ssize_t origin;  ///< index of image pixel (0, 0, 0)
    Py_ssize_t size;

    Py_ssize_t index(Py_ssize_t plane, Py_ssize_t row) const noexcept {
        return origin + plane * strides[0] + row * strides[1];
    }
};

/// Window positions that enter and leave when the centre moves one pixel,
/// as offsets from the new centre.
struct step_offsets {
    std::vector<Py_ssize_t> entering;
    std::vector<Py_ssize_t> leaving;
};

struct window {
    padded_layout layout;
    std::vector<Py_ssize_t> all;
    step_offsets right;  ///< column + 1
    step_offsets left;   ///< column - 1
    step_offsets down;   ///< row + 1
};

/// The footprint positions that count: non-zero, and relative to the centre
/// (extent // 2 plus the shift on each axis) near enough to land inside the
/// image from some pixel. The others can never count a pixel and are dropped.
///
/// The footprint's values are read once, into a private copy, since the
/// margins and the offset lists must agree even when another thread writes the
/// caller's footprint meanwhile. Throws std::bad_alloc when out of memory.
class kept_positions {
  public:
    kept_positions(const grid& footprint, const std::array<int, 3>& shifts, const grid& image)
        : nonzero_(static_cast<size_t>(footprint.pixels())) {
        for (int axis = 0; axis < 3; ++axis) {
            extents_[axis] = footprint.extents[axis];
            centre_[axis] = footprint.extents[axis] / 2 + shifts[axis];
            reach_[axis] = image.extents[axis];
        }
        char* copy = nonzero_.data();
        for (Py_ssize_t plane = 0; plane < extents_[0]; ++plane)
            for (Py_ssize_t row = 0; row < extents_[1]; ++row) {
                const char* values = footprint.line(plane, row);
                for (Py_ssize_t column = 0; column < extents_[2]; ++column)
                    *copy++ = values[column * footprint.strides[2]] != 0 ? 1 : 0;
            }
    }

    bool contains(const position& at) const noexcept {
        for (int axis = 0; axis < 3; ++axis) {
            if (at[axis] < 0 || at[axis] >= extents_[axis]) return false;
            const Py_ssize_t relative = at[axis] - centre_[axis];
            if (relative <= -reach_[axis] || relative >= reach_[axis]) return false;
        }
        const Py_ssize_t index = (at[0] * extents_[1] + at[1]) * extents_[2] + at[2];
        return nonzero_[static_cast<size_t>(index)] != 0;
    }

    position relative(const position& at) const noexcept {
        return {at[0] - centre_[0], at[1] - centre_[1], at[2] - centre_[2]};
    }

    template <class Visit>
    void for_each(const Visit& visit) const {
        position at;
        for (at[0] = 0; at[0] < extents_[0]; ++at[0])
            for (at[1] = 0; at[1] < extents_[1]; ++at[1])
                for (at[2] = 0; at[2] < extents_[2]; ++at[2])
                    if (contains(at)) visit(at);
    }

  private:
    std::vector<char> nonzero_;  ///< 1 or 0 per position, planes, rows, columns in C order
    Py_ssize_t extents_[3];
    Py_ssize_t centre_[3];
    Py_ssize_t reach_[3];
};

/// The image extents plus margins that hold every kept relative position;
/// throws std::bad_alloc when the buffer would not fit the address space.
inline padded_layout padded_for(const kept_positions& kept, const grid& image) {
    Py_ssize_t before[3] = {0, 0, 0};
    Py_ssize_t after[3] = {0, 0, 0};
    kept.for_each([&](const position& at) {
        const position relative = kept.relative(at);
        for (int axis = 0; axis < 3; ++axis) {
            before[axis] = std::max(before[axis], -relative[axis]);
            after[axis] = std::max(after[axis], relative[axis]);
        }
    });
    padded_layout layout{};
    Py_ssize_t size = 1;
    for (int axis = 2; axis >= 0; --axis) {
        layout.strides[axis] = size;
        if (__builtin_add_overflow(image.extents[axis], before[axis] + after[axis],
                                   &layout.extents[axis]) ||
            __builtin_mul_overflow(size, layout.extents[axis], &size))
            throw std::bad_alloc();
        layout.origin += before[axis] * layout.strides[axis];
    }
    layout.size = size;
    return layout;
}

/// Builds the offset lists of `footprint` (seen as planes, rows, columns) for
/// an image of `image`'s extents; throws std::bad_alloc when out of memory.
inline window build_window(const grid& footprint, const std::array<int, 3>& shifts,
                           const grid& image) {
    const kept_positions kept(footprint, shifts, image);
    window built{padded_for(kept, image), {}, {}, {}, {}};
    const Py_ssize_t* strides = built.layout.strides;
    const auto offset_of = [&](const position& relative) {
        return relative[0] * strides[0] + relative[1] * strides[1] + relative[2] * strides[2];
    };
    const auto add_step = [&](step_offsets& step, const position& at, Py_ssize_t offset, int axis,
                              int sign) {
        position ahead = at;
        ahead[axis] += sign;
        if (!kept.contains(ahead)) step.entering.push_back(offset);
        position behind = at;
        behind[axis] -= sign;
        if (!kept.contains(behind)) step.leaving.push_back(offset - sign * strides[axis]);
    };
    kept.for_each([&](const position& at) {
        const Py_ssize_t offset = offset_of(kept.relative(at));
        built.all.push_back(offset);
        add_step(built.right, at, offset, 2, +1);
        add_step(built.left, at, offset, 2, -1);
        add_step(built.down, at, offset, 1, +1);
    });
    return built;
}

}  // namespace vantrel::histbase
