// Noise filter: the distance, in bins, from the centre value to the nearest
// occupied bin of the local histogram.
#pragma once

#include <algorithm>

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct noise_filter_filter {
    /// Stores 0 when the centre's own bin is occupied, else the smaller of the
    /// distances down to the nearest occupied bin (bin 0 when there is none)
    /// and up to the nearest occupied bin (bin n_bins - 1 when there is none);
    /// equal distances give their common value. Reads no population: a pixel
    /// that counts nothing still gets a distance.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        const int64_t centre = widened(call.centre_value);
        *out_values = integer_result<Out>(distance(call.counts, centre, call.n_bins));
    }

    static int64_t distance(const int64_t* counts, int64_t centre, Py_ssize_t n_bins) noexcept {
        // A centre at or past n_bins has no bins above it: its distance is the
        // one down to the highest occupied bin below n_bins (or to bin 0), so
        // that no count at n_bins or above is read.
        if (centre >= n_bins) return centre - highest_bin(counts, n_bins);
        if (counts[centre] > 0) return 0;
        const int64_t below = centre - highest_bin(counts, centre + 1);
        // Only an occupied bin nearer than `below` can win, so the upward
        // search stops there; when it finds none, the top bin n_bins - 1
        // stands in for a missing upper bin.
        const int64_t search_end = std::min<int64_t>(n_bins, centre + below);
        const int64_t above = lowest_occupied(counts + centre, search_end - centre);
        return above >= 0 ? above : std::min<int64_t>(below, n_bins - 1 - centre);
    }
};

VANTREL_KERNEL_NAMESPACE_END
