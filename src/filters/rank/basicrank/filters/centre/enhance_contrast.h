// Enhance contrast: pushes the centre value to the nearer end of the occupied
// range of the local histogram.
#pragma once

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct enhance_contrast_filter {
    /// Stores highest_bin when it lies strictly nearer to the centre value
    /// than lowest_bin, else lowest_bin: a tie goes to the low end, and a
    /// centre value past either end gets that end.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const int64_t hi = highest_bin(call.counts, call.n_bins);
        const int64_t lo = lowest_bin(call.counts, call.n_bins);
        const int64_t centre = widened(call.centre_value);
        *out_values = integer_result<Out>(hi - centre < centre - lo ? hi : lo);
    }
};

VANTREL_KERNEL_NAMESPACE_END
