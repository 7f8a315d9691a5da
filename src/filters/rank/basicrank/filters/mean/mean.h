// Mean: the mean of the values counted in the local histogram.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct mean_filter {
    /// Stores bin_sum / population in float64; integer outs get it truncated
    /// toward zero, without clamping.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        *out_values = real_result<Out>(local_mean(call.counts, call.n_bins, call.population));
    }
};

VANTREL_KERNEL_NAMESPACE_END
