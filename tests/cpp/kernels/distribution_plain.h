// The entropy and Otsu formulas as plain loops over every bin, in the order
// of operations the kernels must reproduce bit for bit; and random
// histograms to compare them on.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {

inline double plain_entropy(const int64_t* counts, Py_ssize_t n_bins, double population) {
    if (population == 0.0) return 0.0;
    double entropy = 0.0;
    for (Py_ssize_t bin = 0; bin < n_bins; ++bin) {
        const double share = static_cast<double>(counts[bin]) / population;
        if (share > 0.0) entropy -= share * std::log(share) / 0.6931471805599453;
    }
    return entropy;
}

/// The 128-bit product keeps large footprints with many bins exact.
inline int64_t plain_otsu(const int64_t* counts, Py_ssize_t n_bins, double population) {
    if (population == 0.0 || n_bins <= 1) return 0;
    __extension__ using int128 = __int128;
    int64_t total_sum = 0;
    for (Py_ssize_t bin = 0; bin < n_bins; ++bin) total_sum += bin * counts[bin];
    int64_t lower_count = counts[0];
    int64_t lower_sum = 0;
    double best_variance = 0.0;
    int64_t best_bin = 0;
    for (Py_ssize_t bin = 1; bin < n_bins; ++bin) {
        const int64_t count = counts[bin];
        if (count == 0) continue;
        lower_count += count;
        const double lower = static_cast<double>(lower_count);
        if (lower == population) break;
        const double upper_count = population - lower;
        lower_sum += bin * count;
        const int64_t upper_sum = total_sum - lower_sum;
        const double separation = static_cast<double>(lower_sum) * upper_count -
                                  static_cast<double>(static_cast<int128>(upper_sum) * lower_count);
        const double between_variance = separation * separation / (lower * upper_count);
        if (between_variance > best_variance) {
            best_variance = between_variance;
            best_bin = bin;
        }
    }
    return best_bin;
}

/// A random histogram: `n_bins` bins of which about `occupied_share` hold a
/// count from 1 to `largest`, and its population.
struct random_histogram {
    histogram_buffer::occupied_bins occupied;
    double population = 0.0;
};

inline random_histogram make_random_histogram(std::mt19937_64& random, Py_ssize_t n_bins,
                                              double occupied_share, int64_t largest) {
    std::bernoulli_distribution occupies(occupied_share);
    std::uniform_int_distribution<int64_t> count(1, largest);
    random_histogram histogram;
    int64_t total = 0;
    for (Py_ssize_t bin = 0; bin < n_bins; ++bin) {
        if (!occupies(random)) continue;
        const int64_t drawn = count(random);
        histogram.occupied.emplace_back(bin, drawn);
        total += drawn;
    }
    histogram.population = static_cast<double>(total);
    return histogram;
}

/// Sizes and shapes of random histograms that cover chunk and block edges,
/// sparse and dense occupancy, small counts and large ones.
struct random_shape {
    Py_ssize_t n_bins;
    double occupied_share;
    int64_t largest;
};

inline constexpr random_shape random_shapes[] = {
    {1, 1.0, 5},       {7, 0.5, 3},      {8, 0.9, 40},     {63, 0.3, 4},
    {64, 0.5, 2},      {65, 0.2, 100},   {129, 0.05, 9},   {256, 0.5, 3},
    {256, 0.1, 1000},  {4096, 0.02, 50}, {4096, 0.9, 2},   {65536, 0.001, 1 << 20},
};

/// Runs `Filter`'s kernel for the key <Image, Out> on seeded random histograms
/// of every shape, at the counts' own population and at `other_population` of
/// it, and requires the bits of `plain(counts, n_bins, population)` as `Out`.
template <class Filter, class Image, class Out, class Plain, class OtherPopulation>
void expect_plain_results(uint64_t seed, OtherPopulation other_population, Plain plain) {
    std::mt19937_64 random(seed);
    for (const auto& shape : random_shapes) {
        for (int repeat = 0; repeat < 4; ++repeat) {
            const random_histogram drawn =
                make_random_histogram(random, shape.n_bins, shape.occupied_share, shape.largest);
            const histogram_buffer histogram(shape.n_bins, drawn.occupied);
            for (double population : {drawn.population, other_population(drawn.population)}) {
                SCOPED_TRACE(::testing::Message() << "n_bins " << shape.n_bins << ", population "
                                                  << population);
                const Out expected = plain(histogram.counts(), shape.n_bins, population);
                EXPECT_TRUE(same_bits(expected, run_kernel<Filter, Image, Out>(
                                                    histogram.view(), population, shape.n_bins,
                                                    Image{0})));
            }
        }
    }
}

}  // namespace vantrel::basicrank::testing
