// Majority: the lowest bin among those holding the largest count, the count of
// bin 0 included whatever its sign.
#pragma once

#include "filters/order_mode/largest_count.h"
#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct majority_filter {
    /// A scan seeded with bin 0's count that takes a later bin only for a
    /// strictly larger count: the lowest bin of the largest count, negative
    /// counts included; 0 when n_bins is 1 or less, without reading a count.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        if (call.n_bins <= 1) {
            *out_values = Out{0};
            return;
        }
        const int64_t largest = largest_count(call.counts + 1, call.n_bins - 1, call.counts[0]);
        *out_values = integer_result<Out>(first_bin_holding(call.counts, call.n_bins, largest));
    }
};

VANTREL_KERNEL_NAMESPACE_END
