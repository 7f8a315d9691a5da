// Otsu: the bin that splits the local histogram into a lower and an upper
// class with the greatest between-class variance.
#pragma once

#include <cstdint>

#include "filters/distribution/occupied_bins.h"
#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct otsu_filter {
    /// Stores the best split bin as an integer result; 0 when n_bins <= 1.
    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        *out_values = integer_result<Out>(best_split(call.counts, call.n_bins, call.population));
    }

    /// Occupied bins remembered from the pass that forms bin_sum, so that
    /// the split loop does not scan the histogram again; a footprint of up
    /// to this many pixels never occupies more.
    static constexpr int remembered_bins = 256;

    /// Evaluates the split after every occupied bin from bin 1 upward until
    /// the lower class holds all of `population`; keeps the first bin of the
    /// greatest (separation^2) / (lower count * upper count). Bin 0 alone is
    /// never a lower class. Integer sums wrap instead of overflowing; float
    /// operations run in a fixed order, so ties are decided exactly.
    static int64_t best_split(const int64_t* counts, Py_ssize_t n_bins, double population) noexcept {
        if (n_bins <= 1) return 0;
        // bin_sum over the occupied bins only (empty ones add nothing; on
        // 16-bit images most of the thousands of bins are empty).
        int64_t total_sum = 0;
        Py_ssize_t occupied[remembered_bins];
        int remembered = 0;
        bool all_remembered = true;
        for_each_occupied(counts, n_bins, [&](Py_ssize_t bin, int64_t count) {
            total_sum = wrapping_add(total_sum, wrapping_multiply(bin, count));
            if (remembered < remembered_bins) occupied[remembered++] = bin;
            else all_remembered = false;
            return true;
        });
        int64_t lower_count = counts[0];
        int64_t lower_sum = 0;
        double best_variance = 0.0;
        int64_t best_bin = 0;
        const auto split_after = [&](Py_ssize_t bin, int64_t count) {
            lower_count = wrapping_add(lower_count, count);
            const double lower = static_cast<double>(lower_count);
            if (lower == population) return false;  // the upper class would be empty
            const double upper_count = population - lower;
            lower_sum = wrapping_add(lower_sum, wrapping_multiply(bin, count));
            const int64_t upper_sum = wrapping_subtract(total_sum, lower_sum);
            const double separation = static_cast<double>(lower_sum) * upper_count -
                                      product_as_double(upper_sum, lower_count);
            const double between_variance = separation * separation / (lower * upper_count);
            if (between_variance > best_variance) {
                best_variance = between_variance;
                best_bin = bin;
            }
            return true;
        };
        if (all_remembered) {
            for (int k = 0; k < remembered; ++k) {
                const Py_ssize_t bin = occupied[k];
                if (bin != 0 && !split_after(bin, counts[bin])) break;
            }
        } else {
            for_each_occupied(counts + 1, n_bins - 1, [&](Py_ssize_t below, int64_t count) {
                return split_after(below + 1, count);
            });
        }
        return best_bin;
    }

    static int64_t wrapping_subtract(int64_t a, int64_t b) noexcept {
        return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    }

    /// a * b as float64: converted straight from the signed 64-bit product
    /// when it fits, else from the exact 128-bit product (large footprints
    /// with many bins), so the product never overflows. Both conversions
    /// round to nearest, so they agree wherever both apply.
    static double product_as_double(int64_t a, int64_t b) noexcept {
        int64_t product;
        if (!__builtin_mul_overflow(a, b, &product)) return static_cast<double>(product);
        __extension__ using int128 = __int128;
        return static_cast<double>(static_cast<int128>(a) * b);
    }
};

VANTREL_KERNEL_NAMESPACE_END
