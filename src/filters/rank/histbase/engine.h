// The histogram engine: one template for both dimensions and all eight
// signature keys. A 2-D call is a 3-D call with one plane.
//
// A call checks the records, builds the footprint's offset lists, copies image
// and mask into a padded buffer of bin codes (checking every image value
// against n_bins), and only then sweeps bands of lines on parallel threads,
// each with a histogram of its own that shares no cache line with another
// thread's data, calling the kernel for every admitted pixel and zeroing the
// others.
#pragma once

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <vector>

#include "engine_interface.h"
#include "histbase/array_grid.h"
#include "histbase/bands.h"
#include "histbase/bin_codes.h"
#include "histbase/record_layout.h"
#include "histbase/refusals.h"
#include "histbase/sweep.h"
#include "histbase/thread_memory.h"
#include "histbase/window.h"
#include "histbase/zeroed_buffer.h"

namespace vantrel::histbase {

/// Shifts as (plane, row, column): shift_z, shift_y, shift_x.
using axis_shifts = std::array<int, 3>;

/// True when the four records describe a call the engine can run; otherwise
/// the ValueError is set.
template <int Dim, class Image, class Out>
bool accept_records(const array_view& image, const array_view& footprint, const array_view& mask,
                    const array_view& out) noexcept {
    const struct {
        const char* name;
        const array_view& view;
        int axes;
        Py_ssize_t item_size;
        bool may_be_none;
    } records[] = {
        {"image", image, Dim, sizeof(Image), false},
        {"footprint", footprint, Dim, 1, false},
        {"mask", mask, Dim, 1, true},
        {"out", out, Dim + 1, sizeof(Out), false},
    };
    for (const auto& record : records) {
        if (is_none(record.view)) {
            if (record.may_be_none) continue;
            refuse_none(record.name);
            return false;
        }
        const layout_fault fault = find_layout_fault(record.view, record.axes, record.item_size);
        if (fault != layout_fault::none) {
            refuse_layout(record.name, fault, record.view, record.axes);
            return false;
        }
    }
    if (!is_none(mask) && !std::equal(image.extents, image.extents + Dim, mask.extents)) {
        refuse_mask_extents(mask, image, Dim);
        return false;
    }
    if (!std::equal(image.extents, image.extents + Dim, out.extents)) {
        refuse_out_extents(out, image, Dim);
        return false;
    }
    if (out.extents[Dim] < 1) {
        refuse_out_depth(out.extents[Dim]);
        return false;
    }
    return true;
}

/// Histogram updates of a sweep, for choosing the thread count (saturating).
inline Py_ssize_t sweep_work(Py_ssize_t pixels, const window& footprint) noexcept {
    const Py_ssize_t per_pixel = static_cast<Py_ssize_t>(footprint.right.entering.size() +
                                                         footprint.right.leaving.size()) +
                                 4;
    Py_ssize_t work;
    if (__builtin_mul_overflow(pixels, per_pixel, &work))
        return std::numeric_limits<Py_ssize_t>::max();
    return work;
}

/// Up to `wanted` histograms of `slots` zeroed counts, one per thread, each on
/// prefetch blocks of its own; fewer when memory runs out (the call then runs
/// on fewer threads), none when not even one fits.
inline std::vector<aligned_zeroed_buffer<int64_t>> allocate_histograms(int wanted,
                                                                       Py_ssize_t slots) {
    std::vector<aligned_zeroed_buffer<int64_t>> histograms;
    histograms.reserve(static_cast<size_t>(wanted));
    while (static_cast<int>(histograms.size()) < wanted) {
        aligned_zeroed_buffer<int64_t> histogram =
            allocate_aligned_zeroed<int64_t, prefetch_block>(slots);
        if (!histogram) break;
        histograms.push_back(std::move(histogram));
    }
    return histograms;
}

/// No image value reaches a bin at or above 65536, and a larger n_bins is
/// refused: such a call would hold n_bins counts per thread and scan up to
/// that many for every pixel, with no way to interrupt it.
inline constexpr Py_ssize_t most_bins = Py_ssize_t{1} << 16;

/// The whole call; may throw std::bad_alloc before anything is written to out.
template <int Dim, class Image, class Out>
void filter(kernel_fn<Image, Out> kernel, const array_view& image_view,
            const array_view& footprint_view, const array_view& mask_view,
            const array_view& out_view, const axis_shifts& shifts, const pass_through& pass,
            Py_ssize_t n_bins) {
    if (kernel == nullptr) return refuse_missing_kernel();
    if (!accept_records<Dim, Image, Out>(image_view, footprint_view, mask_view, out_view)) return;
    if (n_bins > most_bins) return refuse_n_bins_limit(n_bins, most_bins);
    const grid image = as_grid(image_view, Dim, false);
    if (image.pixels() == 0) return;
    const grid mask = as_grid(mask_view, Dim, false);
    const grid* admitting = is_none(mask_view) ? nullptr : &mask;
    const grid out = as_grid(out_view, Dim, true);

    const window footprint = build_window(as_grid(footprint_view, Dim, false), shifts, image);
    const Py_ssize_t histogram_size = std::max({n_bins, out.extents[3], Py_ssize_t{1}});
    constexpr Py_ssize_t most_slots = PY_SSIZE_T_MAX / Py_ssize_t{sizeof(int64_t)} - 1;
    if (histogram_size > most_slots) return refuse_histogram_size(histogram_size, n_bins);
    const zeroed_buffer<bin_code<Image>> codes =
        allocate_zeroed<bin_code<Image>>(footprint.layout.size);
    if (!codes) return refuse_padded_image(footprint.layout.size);
    const std::vector<aligned_zeroed_buffer<int64_t>> histograms = allocate_histograms(
        choose_thread_count(image.lines(), sweep_work(image.pixels(), footprint)),
        histogram_size + 1);
    if (histograms.empty()) return refuse_histogram_size(histogram_size, n_bins);
    const int threads = static_cast<int>(histograms.size());

    std::vector<line_pair_slot<Image>> largest(static_cast<size_t>(threads));
    without_interpreter_lock([&] {
        run_in_bands(image.lines(), threads, [&](int band, Py_ssize_t first, Py_ssize_t last) {
            largest[static_cast<size_t>(band)].value =
                encode_lines<Image>(image, admitting, footprint.layout, codes.get(), first, last);
        });
    });
    Image top = 0;
    for (const line_pair_slot<Image>& band_largest : largest)
        top = std::max(top, band_largest.value);
    if (top >= n_bins) return refuse_image_value(top, n_bins);

    const sweep_plan<Image, Out> plan{kernel,
                                      codes.get(),
                                      &footprint,
                                      out,
                                      histogram_size,
                                      n_bins,
                                      pass};
    without_interpreter_lock([&] {
        run_in_bands(image.lines(), threads, [&](int band, Py_ssize_t first, Py_ssize_t last) {
            sweep_lines(plan, histograms[static_cast<size_t>(band)].get(), first, last);
        });
    });
}

/// The engine for one dimension and key. Runs with the interpreter lock held
/// on entry and reports every failure as a Python error. Everything the
/// engine throws derives from std::exception; there is no catch-all, so that
/// the forced unwind that ends this thread when it takes the lock back during
/// finalisation passes (see `without_interpreter_lock`).
template <int Dim, class Image, class Out>
void run_engine(kernel_fn<Image, Out> kernel, const array_view& image,
                const array_view& footprint, const array_view& mask, const array_view& out,
                const axis_shifts& shifts, const pass_through& pass, Py_ssize_t n_bins) {
    try {
        filter<Dim, Image, Out>(kernel, image, footprint, mask, out, shifts, pass, n_bins);
    } catch (const std::bad_alloc&) {
        raise_no_memory();
    } catch (const std::exception&) {
        raise_internal_failure();
    }
}

/// `_core[Image|Out]`.
template <class Image, class Out>
void core_2d(kernel_fn<Image, Out> kernel, array_view image, array_view footprint,
             array_view mask, array_view out, int8_t shift_x, int8_t shift_y, double real_param_1,
             double real_param_2, Py_ssize_t int_param_1, Py_ssize_t int_param_2,
             Py_ssize_t n_bins) {
    run_engine<2, Image, Out>(kernel, image, footprint, mask, out, {0, shift_y, shift_x},
                              {real_param_1, real_param_2, int_param_1, int_param_2}, n_bins);
}

/// `_core_3D[Image|Out]`.
template <class Image, class Out>
void core_3d(kernel_fn<Image, Out> kernel, array_view image, array_view footprint,
             array_view mask, array_view out, int8_t shift_x, int8_t shift_y, int8_t shift_z,
             double real_param_1, double real_param_2, Py_ssize_t int_param_1,
             Py_ssize_t int_param_2, Py_ssize_t n_bins) {
    run_engine<3, Image, Out>(kernel, image, footprint, mask, out, {shift_z, shift_y, shift_x},
                              {real_param_1, real_param_2, int_param_1, int_param_2}, n_bins);
}

/// The variant of a dimension and key, of exactly the type the filter module
/// imports.
template <int Dim, class Image, class Out>
constexpr engine_fn<Dim, Image, Out> engine_variant() {
    if constexpr (Dim == 2)
        return &core_2d<Image, Out>;
    else
        return &core_3d<Image, Out>;
}

}  // namespace vantrel::histbase
