// Subtract mean: the centre value minus the local mean, halved and moved by
// the engine's bin offset, so that a centre equal to its mean lands one below
// the middle bin.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct subtract_mean_filter {
    /// Stores ((centre - mean) * 0.5 + bin_offset) - 1.0, each step one float64
    /// operation in this order.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const double mean = local_mean(call.counts, call.n_bins, call.population);
        const double difference = static_cast<double>(widened(call.centre_value)) - mean;
        const double moved = difference * 0.5 + static_cast<double>(call.bin_offset);
        *out_values = real_result<Out>(moved - 1.0);
    }
};

VANTREL_KERNEL_NAMESPACE_END
