// One band of lines: the window slides along each line and down to the next
// in serpentine order, so every move updates the histogram only by the
// positions that enter and leave; each admitted pixel gets one kernel call.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine_interface.h"
#include "histbase/array_grid.h"
#include "histbase/bin_codes.h"
#include "histbase/window.h"

namespace vantrel::histbase {

/// The histogram of a moving window over the code buffer. Slot 0 counts the
/// window positions that count nothing (margins, refused pixels); slot v + 1
/// counts the counted pixels of value v.
template <class Code>
class moving_histogram {
  public:
    moving_histogram(int64_t* slots, const Code* codes, Py_ssize_t window_size) noexcept
        : slots_(slots), codes_(codes), window_size_(window_size) {}

    void add(const std::vector<Py_ssize_t>& offsets, Py_ssize_t centre) noexcept {
        const Code* at = codes_ + centre;
        for (const Py_ssize_t offset : offsets) ++slots_[at[offset]];
    }

    void remove(const std::vector<Py_ssize_t>& offsets, Py_ssize_t centre) noexcept {
        const Code* at = codes_ + centre;
        for (const Py_ssize_t offset : offsets) --slots_[at[offset]];
    }

    /// Interleaves the positions that leave with those that enter, one of
    /// each at a time: the two updates rarely touch the same count, so the
    /// processor overlaps them (measured 15-25% faster on the engine's own
    /// throughput than all removals followed by all additions).
    void step(const step_offsets& step, Py_ssize_t centre) noexcept {
        const Code* at = codes_ + centre;
        const Py_ssize_t* entering = step.entering.data();
        const Py_ssize_t* leaving = step.leaving.data();
        const size_t n_entering = step.entering.size();
        const size_t n_leaving = step.leaving.size();
        const size_t pairs = std::min(n_entering, n_leaving);
        for (size_t k = 0; k < pairs; ++k) {
            const Code in = at[entering[k]];
            const Code out = at[leaving[k]];
            ++slots_[in];
            --slots_[out];
        }
        for (size_t k = pairs; k < n_entering; ++k) ++slots_[at[entering[k]]];
        for (size_t k = pairs; k < n_leaving; ++k) --slots_[at[leaving[k]]];
    }

    double population() const noexcept { return static_cast<double>(window_size_ - slots_[0]); }
    int64_t* counts() const noexcept { return slots_ + 1; }

  private:
    int64_t* slots_;
    const Code* codes_;
    Py_ssize_t window_size_;
};

/// The four values every kernel call receives unchanged.
struct pass_through {
    double real_param_1;
    double real_param_2;
    Py_ssize_t int_param_1;
    Py_ssize_t int_param_2;
};

/// What every band of one call shares; nothing in it changes while bands run.
template <class Image, class Out>
struct sweep_plan {
    kernel_fn<Image, Out> kernel;
    const bin_code<Image>* codes;
    const window* footprint;
    grid out;  ///< planes, rows, columns, values
    Py_ssize_t histogram_size;
    Py_ssize_t n_bins;
    pass_through pass;
};

/// Fills lines [first, last) using `slots` (histogram_size + 1 zeros), which
/// it leaves zeroed again. A band restarts its window at the first line of
/// each plane it covers.
template <class Image, class Out>
void sweep_lines(const sweep_plan<Image, Out>& plan, int64_t* slots, Py_ssize_t first,
                 Py_ssize_t last) noexcept {
    const window& footprint = *plan.footprint;
    const Py_ssize_t rows = plan.out.extents[1];
    const Py_ssize_t columns = plan.out.extents[2];
    const Py_ssize_t depth = plan.out.extents[3];
    const Py_ssize_t bin_offset = plan.n_bins / 2;
    moving_histogram<bin_code<Image>> histogram(slots, plan.codes,
                                                static_cast<Py_ssize_t>(footprint.all.size()));
    const array_view counts{nullptr,
                            reinterpret_cast<char*>(histogram.counts()),
                            {plan.histogram_size},
                            {static_cast<Py_ssize_t>(sizeof(int64_t))},
                            {}};

    const auto fill = [&](Py_ssize_t centre, char* address) {
        Out* values = reinterpret_cast<Out*>(address);
        const bin_code<Image> code = plan.codes[centre];
        if (code != 0)
            plan.kernel(values, depth, counts, histogram.population(),
                        static_cast<Image>(code - 1), plan.n_bins, bin_offset, plan.pass.real_param_1,
                        plan.pass.real_param_2, plan.pass.int_param_1, plan.pass.int_param_2);
        else
            std::fill_n(values, depth, Out{});
    };

    for (Py_ssize_t line = first; line < last;) {
        const Py_ssize_t plane = line / rows;
        const Py_ssize_t plane_end = std::min(last, (plane + 1) * rows);
        const Py_ssize_t row = line % rows;
        Py_ssize_t centre = footprint.layout.index(plane, row);
        char* address = plan.out.line(plane, row);
        Py_ssize_t direction = 1;
        histogram.add(footprint.all, centre);
        for (;;) {
            fill(centre, address);
            const step_offsets& along = direction > 0 ? footprint.right : footprint.left;
            const Py_ssize_t address_step = direction * plan.out.strides[2];
            for (Py_ssize_t moved = 1; moved < columns; ++moved) {
                centre += direction;
                address += address_step;
                histogram.step(along, centre);
                fill(centre, address);
            }
            if (++line == plane_end) break;
            centre += footprint.layout.strides[1];
            address += plan.out.strides[1];
            histogram.step(footprint.down, centre);
            direction = -direction;
        }
        histogram.remove(footprint.all, centre);
    }
}

}  // namespace vantrel::histbase
