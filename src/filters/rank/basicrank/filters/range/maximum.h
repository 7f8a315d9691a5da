// Maximum: the highest occupied bin of the local histogram.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct maximum_filter {
    /// Stores the highest bin below n_bins whose count is not 0; stores
    /// nothing when there is none, so the output keeps what it held.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const int64_t highest = highest_occupied(call.counts, call.n_bins);
        if (highest >= 0) *out_values = integer_result<Out>(highest);
    }
};

VANTREL_KERNEL_NAMESPACE_END
