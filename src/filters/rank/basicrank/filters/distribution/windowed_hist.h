// Windowed histogram: the local histogram itself, normalised by the
// population, as out_depth values per pixel.
#pragma once

#include <cstring>

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct windowed_hist_filter {
    /// Stores count i times (1.0 / population) as value i, for i below
    /// out_depth: one division per pixel, none per bin. The engine's histogram
    /// holds max(n_bins, out_depth, 1) counts, those from n_bins on 0, so an
    /// out_depth above n_bins reads only counts that exist and stores 0 past
    /// n_bins. A pixel that counts nothing gets out_depth zero values.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (counts_nothing(call.population)) {
            if (call.out_depth > 0)
                std::memset(out_values, 0, static_cast<size_t>(call.out_depth) * sizeof(Out));
            return;
        }
        const double scale = 1.0 / call.population;
        for (Py_ssize_t bin = 0; bin < call.out_depth; ++bin) {
            out_values[bin] = real_result<Out>(static_cast<double>(call.counts[bin]) * scale);
        }
    }
};

VANTREL_KERNEL_NAMESPACE_END
