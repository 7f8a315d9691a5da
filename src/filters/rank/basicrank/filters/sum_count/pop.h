// Population: the number of pixels counted into the local histogram.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct pop_filter {
    /// Stores the population as a real result, with no guard and without
    /// reading the histogram: narrow outs keep the low bits of its 32-bit
    /// truncation (0 for NaN and out-of-range values), float outs its nearest
    /// value.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        *out_values = real_result<Out>(call.population);
    }
};

VANTREL_KERNEL_NAMESPACE_END
