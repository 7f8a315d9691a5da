// Gradient: the width of the occupied range of the local histogram.
#pragma once

#include "frame/kernel_conventions.h"

namespace vantrel::basicrank {

struct gradient_filter {
    /// Stores highest_bin - lowest_bin: 0 when at most one bin is occupied.
    template <class Image, class Out>
    static void kernel(Out* out_values, Py_ssize_t /*out_depth*/, array_view histogram,
                       double population, Image /*centre_value*/, Py_ssize_t n_bins,
                       Py_ssize_t /*bin_offset*/, double /*real_param_1*/,
                       double /*real_param_2*/, Py_ssize_t /*int_param_1*/,
                       Py_ssize_t /*int_param_2*/) noexcept {
        if (guard_population(out_values, population)) return;
        const int64_t* counts = counts_of(histogram);
        const int64_t hi = highest_bin(counts, n_bins);
        const int64_t lo = lowest_bin(counts, n_bins);
        *out_values = integer_result<Out>(hi - lo);
    }
};

}  // namespace vantrel::basicrank
