// Autolevel: stretches the centre value linearly so that the occupied range
// of the local histogram spans the bins 0 to n_bins - 1.
#pragma once

#include "frame/kernel_conventions.h"

namespace vantrel::basicrank {

struct autolevel_filter {
    /// Stores (centre - lo) * (n_bins - 1) / (hi - lo) in signed 64-bit
    /// arithmetic, the division truncating toward zero; 0 when fewer than two
    /// bins are occupied. Not clamped: a centre value outside lo..hi lands outside
    /// 0..n_bins - 1.
    template <class Image, class Out>
    static void kernel(Out* out_values, Py_ssize_t /*out_depth*/, array_view histogram,
                       double population, Image centre_value, Py_ssize_t n_bins,
                       Py_ssize_t /*bin_offset*/, double /*real_param_1*/,
                       double /*real_param_2*/, Py_ssize_t /*int_param_1*/,
                       Py_ssize_t /*int_param_2*/) noexcept {
        if (guard_population(out_values, population)) return;
        const int64_t* counts = counts_of(histogram);
        const int64_t hi = highest_bin(counts, n_bins);
        const int64_t lo = lowest_bin(counts, n_bins);
        const int64_t range = hi - lo;
        // n_bins > hi > lo >= 0 whenever range > 0, so neither subtraction
        // overflows; the product wraps like any signed 64-bit product.
        const int64_t level =
            range > 0 ? wrapping_multiply(widened(centre_value) - lo, n_bins - 1) / range : 0;
        *out_values = integer_result<Out>(level);
    }
};

}  // namespace vantrel::basicrank
