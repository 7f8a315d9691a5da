// Modal: the lowest bin among those holding the largest count, or 0 when no
// count is above 0.
#pragma once

#include "filters/order_mode/largest_count.h"
#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct modal_filter {
    /// A scan from bin 0 that starts from the best count 0 and takes a bin
    /// only for a strictly larger count: the lowest bin of the largest count
    /// when that count is positive, else bin 0.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const int64_t largest = largest_count(call.counts, call.n_bins, 0);
        const int64_t mode = largest > 0 ? first_bin_holding(call.counts, call.n_bins, largest) : 0;
        *out_values = integer_result<Out>(mode);
    }
};

VANTREL_KERNEL_NAMESPACE_END
