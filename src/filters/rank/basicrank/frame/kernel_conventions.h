// What every per-pixel kernel shares: the population guard, the conversion of
// a result to the out element type, and the scans and sums over the local
// histogram. Kernels call nothing else, allocate nothing and keep no state.
// All of it is compiled once per kernel level, inside that level's namespace.
//
// A kernel holds its result as one of three kinds, and the kind alone decides
// how it reaches `out`:
//   float64 value: integer outs get it truncated toward zero to a signed
//                  32-bit integer (NaN or out of range: -2147483648), low
//                  8 or 16 bits; float outs get the nearest value.
//   signed 64-bit integer: integer outs get its low 8 or 16 bits; float outs
//                  get the nearest value, converted directly from the integer.
//   truth value:   1 or 0 in every out type.
// Nothing is clamped: out-of-range results wrap.
#pragma once

#include <Python.h>

#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine_interface.h"
#include "frame/histogram_scan.h"
#include "frame/kernel_namespace.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

static_assert(std::numeric_limits<float32_t>::is_iec559 &&
                  std::numeric_limits<float64_t>::is_iec559,
              "results are defined in IEEE 754 arithmetic");

// --- Population guard -------------------------------------------------------

/// True for a pixel that counts nothing: -0.0 is zero, NaN is not.
inline bool counts_nothing(double population) noexcept { return population == 0.0; }

/// The guard of single-value kernels: stores 0 (+0.0) and returns true when
/// the pixel counts nothing, so that the kernel returns before it reads the
/// histogram.
template <class Out>
inline bool guard_population(Out* out_values, double population) noexcept {
    if (!counts_nothing(population)) return false;
    *out_values = Out{0};
    return true;
}

// --- Wrapping integer arithmetic ---------------------------------------------

/// Signed 64-bit sum and product with two's-complement wrap-around, formed in
/// unsigned arithmetic where overflow is defined.
inline int64_t wrapping_add(int64_t a, int64_t b) noexcept {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

inline int64_t wrapping_multiply(int64_t a, int64_t b) noexcept {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

/// The centre pixel's value for arithmetic: zero-extended, never sign-extended.
template <class Image>
constexpr int64_t widened(Image centre_value) noexcept {
    static_assert(std::is_unsigned_v<Image>, "image values are unsigned");
    return static_cast<int64_t>(centre_value);
}

// --- Output conversion -------------------------------------------------------

/// Truncation toward zero to a signed 32-bit integer; NaN and values whose
/// truncation lies outside the 32-bit range give -2147483648, tested
/// explicitly because the plain conversion is undefined there.
inline int32_t truncated_to_int32(double x) noexcept {
    // Every double strictly between these bounds truncates into range.
    constexpr double below_range = -2147483649.0;
    constexpr double above_range = 2147483648.0;
    if (!(x > below_range && x < above_range)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

/// The float32 value nearest to x, ties to even. Magnitudes past the largest
/// float32 are settled explicitly (the plain conversion leaves them
/// undefined): up to half a unit above it they round down to it, from there
/// on to infinity.
inline float32_t nearest_float32(double x) noexcept {
    constexpr double largest = std::numeric_limits<float32_t>::max();
    constexpr double rounds_to_infinity = 0x1.ffffffp127;  // largest + half a unit
    constexpr float32_t infinity = std::numeric_limits<float32_t>::infinity();
    if (x >= rounds_to_infinity) return infinity;
    if (x <= -rounds_to_infinity) return -infinity;
    if (x > largest) return std::numeric_limits<float32_t>::max();
    if (x < -largest) return -std::numeric_limits<float32_t>::max();
    return static_cast<float32_t>(x);
}

/// A float64 result as the out element type.
template <class Out>
inline Out real_result(double x) noexcept {
    if constexpr (std::is_integral_v<Out>) {
        // Converting to an unsigned type keeps the low bits: defined wrap.
        return static_cast<Out>(truncated_to_int32(x));
    } else if constexpr (std::is_same_v<Out, float32_t>) {
        return nearest_float32(x);
    } else {
        return x;
    }
}

/// A signed 64-bit result as the out element type. Float outs convert
/// straight from the integer, in one rounding: via float64 a float32 could
/// be rounded twice.
template <class Out>
inline Out integer_result(int64_t n) noexcept {
    return static_cast<Out>(n);
}

/// A truth value as the out element type: 1 or 0.
template <class Out>
inline Out truth_result(bool t) noexcept {
    return t ? Out{1} : Out{0};
}

// --- Histogram scans and sums ------------------------------------------------

/// The counts of a local histogram: one contiguous run of signed 64-bit words
/// from the view's data address; no other field of the record is used.
inline const int64_t* counts_of(const array_view& histogram) noexcept {
    return reinterpret_cast<const int64_t*>(histogram.data);
}

// --- The kernel call ----------------------------------------------------------

/// What a kernel may read of the engine's call for one output pixel, by
/// name. No kernel reads the four pass-through values, and of the histogram
/// record only its data address.
template <class Image>
struct kernel_call {
    Py_ssize_t out_depth;
    const int64_t* counts;
    double population;
    Image centre_value;
    Py_ssize_t n_bins;
    Py_ssize_t bin_offset;
};

/// The kernel_fn of a filter for one signature key: hands the call to
/// `Filter::store`, which stores the pixel's value through out_values.
template <class Filter, class Image, class Out>
void kernel_variant(Out* out_values, Py_ssize_t out_depth, array_view histogram, double population,
                    Image centre_value, Py_ssize_t n_bins, Py_ssize_t bin_offset,
                    double /*real_param_1*/, double /*real_param_2*/, Py_ssize_t /*int_param_1*/,
                    Py_ssize_t /*int_param_2*/) noexcept {
    Filter::store(out_values, kernel_call<Image>{out_depth, counts_of(histogram), population,
                                                 centre_value, n_bins, bin_offset});
}

/// lowest_occupied with 0 for a histogram without an occupied bin.
inline int64_t lowest_bin(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    const int64_t bin = lowest_occupied(counts, n_bins);
    return bin < 0 ? 0 : bin;
}

/// highest_occupied with 0 for a histogram without an occupied bin.
inline int64_t highest_bin(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    const int64_t bin = highest_occupied(counts, n_bins);
    return bin < 0 ? 0 : bin;
}

/// Sum of bin index times count over the bins first to end - 1, wrapping
/// around on overflow.
///
/// Formed with additions only, so that it vectorises: with the bins taken in
/// groups of `lanes`, bin = first + lanes * group + lane, and over G whole
/// groups
///   sum of bin * count = sum over lanes of
///       (first + lanes * G + lane) * total[lane] - lanes * running[lane],
/// where total[lane] sums the lane's counts and running[lane] sums the
/// running totals after each group, that is (G - group) * count. Wrapping
/// arithmetic is associative, so the result equals the sum taken bin by bin.
inline int64_t weighted_sum(const int64_t* counts, int64_t first, int64_t end) noexcept {
    constexpr int64_t lanes = 8;
    const int64_t groups = (end - first) / lanes;
    uint64_t total[lanes] = {};
    uint64_t running[lanes] = {};
    for (int64_t group = 0; group < groups; ++group) {
        const int64_t* block = counts + first + group * lanes;
        for (int64_t lane = 0; lane < lanes; ++lane) {
            total[lane] += static_cast<uint64_t>(block[lane]);
            running[lane] += total[lane];
        }
    }
    uint64_t sum = 0;
    for (int64_t lane = 0; lane < lanes; ++lane) {
        const auto weight = static_cast<uint64_t>(first + lanes * groups + lane);
        sum += weight * total[lane] - static_cast<uint64_t>(lanes) * running[lane];
    }
    for (int64_t bin = first + lanes * groups; bin < end; ++bin) {
        sum += static_cast<uint64_t>(bin) * static_cast<uint64_t>(counts[bin]);
    }
    return static_cast<int64_t>(sum);
}

/// Histograms of up to this many bins are summed whole: reading every count
/// costs less than the two scans that would bound the occupied range.
inline constexpr Py_ssize_t whole_sum_bins = 512;

/// The bins [first, end) that a sum over the bins below n_bins has to visit.
/// Empty bins add nothing to a sum, so a large histogram is summed over its
/// occupied range only: in a neighbourhood of similar values that is a small
/// part of the bins. Empty when n_bins is 0 or less or no bin is occupied.
struct summed_bins {
    int64_t first;
    int64_t end;
};

inline summed_bins bins_to_sum(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    if (n_bins <= whole_sum_bins) return {0, n_bins > 0 ? n_bins : 0};
    const int64_t first = lowest_occupied(counts, n_bins);
    if (first < 0) return {0, 0};
    return {first, highest_occupied(counts, n_bins) + 1};
}

/// Sum of bin index times count over the bins below n_bins, wrapping around
/// on overflow; 0 when n_bins is 0 or less.
inline int64_t bin_sum(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    const summed_bins bins = bins_to_sum(counts, n_bins);
    return weighted_sum(counts, bins.first, bins.end);
}

/// bin_sum as float64, divided by population.
inline double local_mean(const int64_t* counts, Py_ssize_t n_bins, double population) noexcept {
    return static_cast<double>(bin_sum(counts, n_bins)) / population;
}

VANTREL_KERNEL_NAMESPACE_END
