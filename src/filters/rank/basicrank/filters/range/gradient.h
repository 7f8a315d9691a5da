// Gradient: the width of the occupied range of the local histogram.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct gradient_filter {
    /// Stores highest_bin - lowest_bin: 0 when at most one bin is occupied.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const int64_t hi = highest_bin(call.counts, call.n_bins);
        const int64_t lo = lowest_bin(call.counts, call.n_bins);
        *out_values = integer_result<Out>(hi - lo);
    }
};

VANTREL_KERNEL_NAMESPACE_END
