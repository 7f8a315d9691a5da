// Median: the lowest bin at which the running count from bin 0 exceeds half
// of the population (for an even population, the upper of the two middle
// values).
//
// The defining scan is in float64: remainder = population * 0.5; at every
// occupied bin i, remainder -= double(count[i]); the first bin that leaves the
// remainder below 0.0 is stored. Nothing is stored when no bin does (NaN or
// too large a population, n_bins 0 or less).
//
// The fast path replaces it by integer prefix sums, in blocks, and gives the
// same bin. Let the population P be a whole number, 0 < P <= 2^52, so that
// h = P * 0.5 is exact, a multiple of 0.5 below 2^51. While every count read
// so far is in 0..2^58, the float remainder after bin i equals h - S_i
// exactly, S_i being the integer sum of counts 0..i:
//   - if h - S_i >= 0, it is a multiple of 0.5 in [0, h], hence a float64,
//     and the subtraction that formed it was exact (its inputs were exact:
//     a count at most h < 2^53 converts exactly);
//   - the first time h - S_i < 0, the float result is below 0.0 too:
//     rounding is monotone, a negative multiple of 0.5 rounds to at most
//     -0.5, and a count above 2^53 converts to at least 2^53 > h.
// So the float scan stops at the first i with S_i > h, i.e. S_i > T where
// T = floor(P / 2); bins of count 0 never stop either scan. While the OR of
// every count read stays below 2^58, none is negative or huge, no block sum
// of 32 counts wraps, and the block scan is exact. The OR is tested once, at
// the block where the sum passes T (or after the last whole block); when it
// fails, the sums may have wrapped and the defining scan runs from bin 0.
// The bins past the last whole block go on in float64 from the exact
// remainder h - S.
#pragma once

#include <cstdint>

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct median_filter {
    static constexpr Py_ssize_t block = 32;
    static constexpr uint64_t count_limit = uint64_t{1} << 58;
    static constexpr double exact_population_limit = 0x1p52;

    /// The defining float64 scan from bin `first` with `remainder`; the
    /// stored bin, or -1 when none qualifies.
    static int64_t float_scan(const int64_t* counts, Py_ssize_t first, Py_ssize_t n_bins,
                              double remainder) noexcept {
        for (Py_ssize_t bin = first; bin < n_bins; ++bin) {
            if (counts[bin] == 0) continue;
            remainder -= static_cast<double>(counts[bin]);
            if (remainder < 0.0) return bin;
        }
        return -1;
    }

    /// Within a block of counts in 0..2^58 whose running sum ends above
    /// `target`: the first position where it passes `target`, which is the
    /// number of positions where it has not yet (the sum only grows). Counted
    /// without a branch per bin.
    static Py_ssize_t passed_in_block(const uint64_t* run, uint64_t running, uint64_t target) noexcept {
        Py_ssize_t not_passed = 0;
        for (Py_ssize_t k = 0; k < block; ++k) {
            running += run[k];
            not_passed += running <= target;
        }
        return not_passed;
    }

    /// The median bin, or -1 when none qualifies.
    static int64_t median_bin(const int64_t* counts, Py_ssize_t n_bins, double population) noexcept {
        const double half = population * 0.5;
        if (!(population > 0.0 && population <= exact_population_limit &&
              population == static_cast<double>(static_cast<int64_t>(population))))
            return float_scan(counts, 0, n_bins, half);
        const uint64_t target = static_cast<uint64_t>(population) / 2;
        uint64_t running = 0;
        uint64_t bits = 0;
        Py_ssize_t first = 0;
        for (; first + block <= n_bins; first += block) {
            const uint64_t* run = reinterpret_cast<const uint64_t*>(counts + first);
            uint64_t sum = 0;
            for (Py_ssize_t k = 0; k < block; ++k) {
                sum += run[k];
                bits |= run[k];
            }
            if (running + sum > target) {
                if (bits >= count_limit) break;
                return first + passed_in_block(run, running, target);
            }
            running += sum;
        }
        // A count out of range anywhere so far: the sums may have wrapped, so
        // the defining scan runs from bin 0.
        if (bits >= count_limit) return float_scan(counts, 0, n_bins, half);
        return float_scan(counts, first, n_bins, half - static_cast<double>(running));
    }

    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const int64_t bin = median_bin(call.counts, call.n_bins, call.population);
        if (bin >= 0) *out_values = integer_result<Out>(bin);
    }
};

VANTREL_KERNEL_NAMESPACE_END
