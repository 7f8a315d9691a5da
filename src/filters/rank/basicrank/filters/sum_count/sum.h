// Sum: the sum of the counted pixel values, bin index times count over the
// local histogram.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct sum_filter {
    /// Stores bin_sum in wrapping signed 64-bit arithmetic: narrow outs keep
    /// its low bits, float outs its nearest value; 0 when n_bins is 0 or less.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        *out_values = integer_result<Out>(bin_sum(call.counts, call.n_bins));
    }
};

VANTREL_KERNEL_NAMESPACE_END
