// Entropy: the Shannon entropy, in bits, of the local value distribution.
#pragma once

#include <cmath>

#include "filters/distribution/occupied_bins.h"
#include "frame/kernel_conventions.h"

namespace vantrel::basicrank {

struct entropy_filter {
    /// ln 2: each term is divided by it, not multiplied by its reciprocal.
    static constexpr double ln_2 = 0.6931471805599453;

    /// Stores e = -sum over bins of p log2 p, p = count / population, each
    /// term formed as (p * log p) / ln 2 and subtracted from e bin by bin in
    /// ascending order (the float result depends on that order). Only shares
    /// above 0.0 contribute: an empty bin gives a share of 0, -0 or NaN, none
    /// above 0, so skipping empty bins changes nothing. 0 when n_bins <= 0.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const double population = call.population;
        double entropy = 0.0;
        for_each_occupied(call.counts, call.n_bins, [&](Py_ssize_t, int64_t count) {
            const double share = static_cast<double>(count) / population;
            if (share > 0.0) entropy -= share * std::log(share) / ln_2;
            return true;
        });
        *out_values = real_result<Out>(entropy);
    }
};

}  // namespace vantrel::basicrank
