// Threshold: binarises the image against its local mean.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct threshold_filter {
    /// Stores 1 when the centre value lies strictly above the local mean, else
    /// 0; a NaN mean gives 0.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const double mean = local_mean(call.counts, call.n_bins, call.population);
        *out_values = truth_result<Out>(static_cast<double>(widened(call.centre_value)) > mean);
    }
};

VANTREL_KERNEL_NAMESPACE_END
