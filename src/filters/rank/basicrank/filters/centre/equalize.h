// Equalize: maps the centre value through the cumulative local histogram, so
// that the values of a neighbourhood spread over the bins 0 to n_bins - 1.
#pragma once

#include <algorithm>

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct equalize_filter {
    /// Stores (count of bins 0 to min(centre, n_bins - 1)) * (n_bins - 1) /
    /// population: the product in wrapping signed 64-bit arithmetic, converted
    /// once to float64, then one float64 division. With n_bins 0 or less no
    /// count is read and the numerator is 0.0.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        double numerator = 0.0;
        if (call.n_bins > 0) {
            const int64_t last = std::min<int64_t>(widened(call.centre_value), call.n_bins - 1);
            const int64_t counted = counts_through(call.counts, last);
            numerator = static_cast<double>(wrapping_multiply(counted, call.n_bins - 1));
        }
        *out_values = real_result<Out>(numerator / call.population);
    }

    /// Sum of the counts of bins 0 to `last`, wrapping around on overflow;
    /// the order of the additions does not change a wrapping sum.
    static int64_t counts_through(const int64_t* counts, int64_t last) noexcept {
        const summed_bins bins = bins_to_sum(counts, last + 1);
        int64_t sum = 0;
        for (int64_t bin = bins.first; bin < bins.end; ++bin) sum = wrapping_add(sum, counts[bin]);
        return sum;
    }
};

VANTREL_KERNEL_NAMESPACE_END
