// Entropy: the Shannon entropy, in bits, of the local value distribution.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "filters/distribution/occupied_bins.h"
#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct entropy_filter {
    /// ln 2: each term is divided by it, not multiplied by its reciprocal.
    static constexpr double ln_2 = 0.6931471805599453;

    /// Counts below this have their term kept for the rest of the call: in
    /// a local histogram most occupied bins hold a few pixels, so the same
    /// small counts recur and their logarithm is taken once.
    static constexpr int64_t remembered_counts = 32;

    /// Stores e = -sum over bins of p log2 p, p = count / population, each
    /// term formed as (p * log p) / ln 2 and subtracted from e bin by bin in
    /// ascending order (the float result depends on that order). 0 when
    /// n_bins <= 0.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const double population = call.population;
        // A term is never NaN, so NaN marks one not yet formed.
        double terms[remembered_counts];
        std::fill(terms, terms + remembered_counts, std::numeric_limits<double>::quiet_NaN());
        double entropy = 0.0;
        for_each_occupied(call.counts, call.n_bins, [&](Py_ssize_t, int64_t count) {
            if (count > 0 && count < remembered_counts) {
                double& known = terms[count];
                if (known != known) known = term(count, population);
                entropy -= known;
            } else {
                entropy -= term(count, population);
            }
            return true;
        });
        *out_values = real_result<Out>(entropy);
    }

    /// (p * log p) / ln 2 for p = count / population when p > 0.0; otherwise
    /// the bin adds nothing, and +0.0, which leaves every e unchanged when
    /// subtracted, stands for that. An empty bin's share is 0, -0 or NaN:
    /// none is above 0, so skipping empty bins changes nothing either.
    static double term(int64_t count, double population) noexcept {
        const double share = static_cast<double>(count) / population;
        if (!(share > 0.0)) return 0.0;
        return share * std::log(share) / ln_2;
    }
};

VANTREL_KERNEL_NAMESPACE_END
