// Entropy: the Shannon entropy, in bits, of the local value distribution.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/distribution/occupied_bins.h"
#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct entropy_filter {
    /// ln 2: each term is divided by it, not multiplied by its reciprocal.
    static constexpr double ln_2 = 0.6931471805599453;

    /// Counts below this have their term formed once per call: in a local
    /// histogram most occupied bins hold a few pixels, so the same small
    /// counts recur. One bit of a 64-bit word marks each such count.
    static constexpr int64_t remembered_counts = 64;

    /// Terms gathered before they are subtracted: room for a chunk more than
    /// the point at which they are subtracted.
    static constexpr int gathered_terms = 256;

    /// Stores e = -sum over bins of p log2 p, p = count / population, each
    /// term formed as (p * log p) / ln 2 and subtracted from e bin by bin in
    /// ascending order (the float result depends on that order). 0 when
    /// n_bins <= 0.
    ///
    /// The subtractions form one chain of dependent float operations, the
    /// critical path; everything else is taken off it. The bins are taken a
    /// chunk at a time: vectorised loops find the chunk's occupied bins and
    /// the small counts in it, the terms of small counts not seen before are
    /// formed (one log per distinct count), and the occupied bins' terms are
    /// gathered in order. The chain then runs alone over the gathered terms
    /// in a loop of a few instructions per term, short enough for the
    /// processor to run the work after it (the next pixel) alongside.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const double population = call.population;
        double small_terms[remembered_counts];
        uint64_t formed = 0;  // the counts whose term small_terms holds
        double terms[gathered_terms];
        int size = 0;
        double entropy = 0.0;
        for (Py_ssize_t first = 0; first < call.n_bins; first += occupancy_chunk) {
            const int64_t* chunk = call.counts + first;
            const Py_ssize_t chunk_size = std::min(occupancy_chunk, call.n_bins - first);
            uint64_t occupied = occupancy(chunk, chunk_size);
            if (occupied == 0) continue;
            const uint64_t present = small_counts_in(chunk, chunk_size);
            for (uint64_t missing = present & ~formed; missing != 0; missing &= missing - 1) {
                const int count = __builtin_ctzll(missing);
                small_terms[count] = term(count, population);
            }
            formed |= present;
            for (; occupied != 0; occupied &= occupied - 1) {
                const int64_t count = chunk[__builtin_ctzll(occupied)];
                terms[size++] = is_small(count) ? small_terms[count] : term(count, population);
            }
            if (size > gathered_terms - occupancy_chunk) {
                entropy = subtract_terms(entropy, terms, size);
                size = 0;
            }
        }
        *out_values = real_result<Out>(subtract_terms(entropy, terms, size));
    }

    /// e minus the `size` terms one after another, in their order; four per
    /// loop step, so that the loop adds little beside the subtractions.
    static double subtract_terms(double entropy, const double* terms, int size) noexcept {
        int k = 0;
        for (; k + 4 <= size; k += 4) {
            entropy -= terms[k];
            entropy -= terms[k + 1];
            entropy -= terms[k + 2];
            entropy -= terms[k + 3];
        }
        for (; k < size; ++k) entropy -= terms[k];
        return entropy;
    }

    /// A count whose term small_terms holds: 0 to remembered_counts - 1 (a
    /// negative count is not small).
    static bool is_small(int64_t count) noexcept {
        return static_cast<uint64_t>(count) < static_cast<uint64_t>(remembered_counts);
    }

    /// The small counts among the `size` counts at `chunk`, count c in bit c.
    static uint64_t small_counts_in(const int64_t* chunk, Py_ssize_t size) noexcept {
        uint64_t present = 0;
        for (Py_ssize_t i = 0; i < size; ++i) {
            present |= static_cast<uint64_t>(is_small(chunk[i])) << (chunk[i] & (remembered_counts - 1));
        }
        return present;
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
