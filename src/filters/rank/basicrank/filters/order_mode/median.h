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
// so far is in 0..count_limit, the float remainder after bin i equals h - S_i
// exactly, S_i being the integer sum of counts 0..i:
//   - if h - S_i >= 0, it is a multiple of 0.5 in [0, h], hence a float64,
//     and the subtraction that formed it was exact (its inputs were exact:
//     a count at most h < 2^53 converts exactly);
//   - the first time h - S_i < 0, the float result is below 0.0 too:
//     rounding is monotone, a negative multiple of 0.5 rounds to at most
//     -0.5, and a count above 2^53 converts to at least 2^53 > h.
// So the float scan stops at the first i with S_i > h, i.e. S_i > T where
// T = floor(P / 2); bins of count 0 never stop either scan.
//
// While the OR of every count read stays below `count_limit` (2^63 / block),
// none is negative or huge, and a block sum added to a running sum of at most
// T < 2^51 never wraps, so the block scan is exact. One loop over a block
// gives both its sum and its OR. The OR is tested once, at the block where
// the sum passes T (or after the last whole block); when it fails, the sums
// may have wrapped and the defining scan runs from bin 0. Inside the passing
// block, sums of `group` counts find the group where the sum passes T, then a
// running sum over that group the bin. The bins past the last whole block go
// on in float64 from the exact remainder h - S.
//
// Blocks are 64 counts where the level has AVX-512 and 32 otherwise: on the
// median benchmark 64 saved about a fifth at 4096 bins with AVX-512 and was
// slower without it (up to 2.5x at the baseline level).
#pragma once

#include <cstdint>

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct median_filter {
#if defined(__AVX512F__)
    static constexpr Py_ssize_t block = 64;
#else
    static constexpr Py_ssize_t block = 32;
#endif
    static constexpr Py_ssize_t group = 8;
    static constexpr uint64_t count_limit = (uint64_t{1} << 63) / block;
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

    /// Within a block of counts in 0..count_limit whose running sum ends
    /// above `target`: the first position where it passes `target`. The
    /// groups whose end the sum has not passed are counted first, then the
    /// positions inside the next group; both without a branch per element
    /// (the sum only grows, so what has not passed is a prefix).
    static Py_ssize_t passed_in_block(const uint64_t* run, uint64_t running, uint64_t target) noexcept {
        uint64_t sums[block / group] = {};
        for (Py_ssize_t g = 0; g < block / group; ++g)
            for (Py_ssize_t k = 0; k < group; ++k) sums[g] += run[g * group + k];
        Py_ssize_t groups_before = 0;
        uint64_t before = running;
        for (Py_ssize_t g = 0; g < block / group; ++g) {
            running += sums[g];
            const bool not_passed = running <= target;
            before = not_passed ? running : before;
            groups_before += not_passed;
        }
        const uint64_t* part = run + groups_before * group;
        Py_ssize_t not_passed = 0;
        for (Py_ssize_t k = 0; k < group; ++k) {
            before += part[k];
            not_passed += before <= target;
        }
        return groups_before * group + not_passed;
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
