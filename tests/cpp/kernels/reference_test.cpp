// The four kernels against a plain reference on random histograms: the
// reference finds the occupied bins with standard algorithms and applies the
// formulas in float64, exact at these sizes.
#include <cmath>
#include <random>

#include "filters/autolevel/autolevel.h"
#include "filters/range/gradient.h"
#include "filters/range/maximum.h"
#include "filters/range/minimum.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Compares the minimum, maximum, gradient and autolevel kernels with a reference that uses
// std::find_if over the first n_bins counts, on 2000 random histograms for each image type.
// reference returns the two ends, their width and the autolevel value. When nothing is occupied it
// returns the kept value for the ends and 0 for the rest. compare_on_random_histograms draws
// n_bins, counts including negatives and zeros, a centre and a nonzero population. It then runs
// all four kernels with float64 output and expects exact equality, and the fixed seeds make every
// run draw the same histograms.
struct reference_results {
    double minimum;  // the kept value when no bin is occupied
    double maximum;
    double gradient;
    double autolevel;
};

reference_results reference(const std::vector<int64_t>& counts, Py_ssize_t n_bins,
                            double centre) {
    const double keep = value_for<double>(kept);
    // A negative n_bins clamps to 0, which makes end equal begin, so the search finds nothing and
    // the empty case returns.
    const auto end = counts.begin() + std::max<Py_ssize_t>(n_bins, 0);
    const auto occupied = [](int64_t count) { return count != 0; };
    const auto first = std::find_if(counts.begin(), end, occupied);
    if (first == end) return {keep, keep, 0.0, 0.0};
    // Searching backward from end always stops at or after first, because first is already known
    // to be nonzero.
    const auto last = std::find_if(std::make_reverse_iterator(end), counts.rend(), occupied);
    const double lo = static_cast<double>(first - counts.begin());
    // last points at the element, and rend() - last counts that element and every one before it,
    // so subtracting 1 gives its index. For example, a last nonzero at index 5 yields 6 - 1 = 5.
    const double hi = static_cast<double>(counts.rend() - last - 1);
    const double autolevel =
        hi > lo ? std::trunc((centre - lo) * static_cast<double>(n_bins - 1) / (hi - lo)) : 0.0;
    return {lo, hi, hi - lo, autolevel};
}

template <class Image>
void compare_on_random_histograms(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<Py_ssize_t> n_bins_of(-2, 64);
    std::uniform_int_distribution<int> occupancy_of(0, 6);
    std::uniform_int_distribution<int64_t> count_of(-2, 3);
    std::uniform_int_distribution<unsigned> centre_of(0, 80);
    for (int trial = 0; trial < 2000; ++trial) {
        const Py_ssize_t n_bins = n_bins_of(random);
        // A few bins past n_bins too: the kernels must not see them.
        std::vector<int64_t> counts(static_cast<size_t>(std::max<Py_ssize_t>(n_bins, 0) + 4));
        const int sparseness = occupancy_of(random);
        for (auto& count : counts) {
            // A sparseness of 0 never forces a zero, while 6 zeroes about six counts in eight;
            // count_of can still draw 0 on its own.
            const bool empty = static_cast<int>(random() % 8) < sparseness;
            count = empty ? 0 : count_of(random);
        }
        const auto centre = static_cast<Image>(centre_of(random));
        // The population cycles from 1 to 5 and is never 0, so every trial reaches the
        // occupied-bin logic rather than the zero-population path.
        const double population = 1.0 + trial % 5;

        array_view histogram{};
        // counts stays alive through every kernel call below, and each call reads it through this
        // view.
        histogram.data = reinterpret_cast<char*>(counts.data());
        const reference_results expected = reference(counts, n_bins, centre);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", n_bins " << n_bins);
        EXPECT_EQ(expected.minimum,
                  (run_kernel<minimum_filter, Image, double>(histogram, population, n_bins, centre)));
        EXPECT_EQ(expected.maximum,
                  (run_kernel<maximum_filter, Image, double>(histogram, population, n_bins, centre)));
        EXPECT_EQ(expected.gradient,
                  (run_kernel<gradient_filter, Image, double>(histogram, population, n_bins, centre)));
        EXPECT_EQ(expected.autolevel, (run_kernel<autolevel_filter, Image, double>(
                                          histogram, population, n_bins, centre)));
    }
}

TEST(kernels_against_reference, Uint8Image) { compare_on_random_histograms<uint8_t>(8); }

TEST(kernels_against_reference, Uint16Image) { compare_on_random_histograms<uint16_t>(16); }

}  // namespace
}  // namespace vantrel::basicrank::testing
