// Autolevel: stretches the centre value linearly so that the occupied range
// of the local histogram spans the bins 0 to n_bins - 1.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct autolevel_filter {
    /// Stores (centre - lo) * (n_bins - 1) / (hi - lo) in signed 64-bit
    /// arithmetic, the division truncating toward zero; 0 when fewer than two
    /// bins are occupied. Not clamped: a centre value outside lo..hi lands outside
    /// 0..n_bins - 1.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const int64_t hi = highest_bin(call.counts, call.n_bins);
        const int64_t lo = lowest_bin(call.counts, call.n_bins);
        const int64_t range = hi - lo;
        // n_bins > hi > lo >= 0 whenever range > 0, so neither subtraction
        // overflows; the product wraps like any signed 64-bit product.
        const int64_t stretched = wrapping_multiply(widened(call.centre_value) - lo, call.n_bins - 1);
        const int64_t level = range > 0 ? stretched / range : 0;
        *out_values = integer_result<Out>(level);
    }
};

VANTREL_KERNEL_NAMESPACE_END
