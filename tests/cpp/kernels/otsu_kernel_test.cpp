// The Otsu kernel on crafted histograms, for all 8 signature keys, and
// against the plain loop on random ones.
#include "filters/distribution/otsu.h"

#include "distribution_plain.h"
#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

/// Counts listed bin by bin from bin 0.
histogram_buffer::occupied_bins listed(std::initializer_list<int64_t> counts) {
    // Keeps (bin, count) for nonzero entries only, but the bin advances on zeros too, so {0, 0, 3}
    // yields {{2, 3}}.
    histogram_buffer::occupied_bins occupied;
    Py_ssize_t bin = 0;
    for (int64_t count : counts) {
        if (count != 0) occupied.emplace_back(bin, count);
        ++bin;
    }
    return occupied;
}

// Base count for the overflow row, scaled by 1, 4 and 32 across bins 1, 60000 and 65535.
constexpr int64_t two_20 = int64_t{1} << 20;

// The stored bin is the split of greatest between-class variance, and ties go to the lower bin.
// Fewer than two bins, one occupied bin, or all-zero counts store 0. With 3 at bin 0 and 5 at bin
// 6, no split is evaluated and 0 is stored. With three counts of 1 at bins 1 to 3, population 3
// gives bin 1, but population 4, above the summed counts, runs the choice on to bin 3.
const kernel_row otsu_rows[] = {
    {"n_bins 0", 8, 0, {{0, 3}, {1, 5}}, all_of(0)},
    {"n_bins negative", 8, -4, {{0, 3}, {1, 5}}, all_of(0)},
    {"n_bins 1", 8, 1, {{0, 8}}, all_of(0)},
    {"NaN population", nan, 8, listed({0, 0, 3, 0, 0, 0, 5, 0}), all_of(0)},
    {"single occupied bin 0", 5, 8, {{0, 5}}, all_of(0)},
    {"single occupied bin 6", 5, 8, {{6, 5}}, all_of(0)},
    {"all counts 0", 5, 8, {}, all_of(0)},
    {"two occupied bins: the lower", 8, 8, listed({0, 0, 3, 0, 0, 0, 5, 0}), all_of(2)},
    {"lower of two at bin 0: no split evaluated", 8, 8, listed({3, 0, 0, 0, 0, 0, 5, 0}), all_of(0)},
    {"ties go to the lower bin", 3, 4, listed({0, 1, 1, 1}), all_of(1)},
    {"greatest of five splits", 13, 10, listed({0, 2, 4, 2, 0, 0, 1, 3, 1, 0}), all_of(3)},
    {"bin 0 alone is never a class", 21, 8, listed({10, 0, 0, 0, 0, 1, 10, 0}), all_of(5)},
    {"population above the sum runs to the end", 4, 4, listed({0, 1, 1, 1}), all_of(3)},
    {"narrow outs wrap", 10, 512, {{300, 4}, {310, 6}}, {44, 300, 300.0f, 300.0}},
    {"counts past n_bins ignored", 8, 4, {{1, 3}, {3, 5}, {6, 9}}, all_of(1)},
    // upper_sum * lower_count at bin 1 is about 2^66: a wrapped signed 64-bit
    // product would make bin 60000 the best split.
    {"product beyond signed 64 bits", double(two_20 + 4 * two_20 + 32 * two_20), 65536,
     {{1, two_20}, {60000, 4 * two_20}, {65535, 32 * two_20}}, all_of(1)},
};

template <class Key>
class otsu_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(otsu_kernel, all_keys);

TYPED_TEST(otsu_kernel, StoresTheBinOfTheGreatestBetweenClassVariance) {
    expect_rows<otsu_filter, TypeParam>(otsu_rows);
}

TYPED_TEST(otsu_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<otsu_filter, typename TypeParam::image, typename TypeParam::out>();
}

/// The histogram here has no data at all: reading a count would crash.
TEST(otsu_kernel_limits, StoresZeroWithoutReadingBelowTwoBins) {
    // A default view holds no count data, so n_bins of 1, 0 and -7 must each give 0.0 before any
    // count is read.
    const array_view no_counts{};
    for (Py_ssize_t n_bins : {Py_ssize_t{1}, Py_ssize_t{0}, Py_ssize_t{-7}}) {
        EXPECT_TRUE(same_bits(0.0, run_kernel<otsu_filter, uint8_t, float64_t>(no_counts, 5.0,
                                                                              n_bins, 0)));
    }
}

TYPED_TEST(otsu_kernel, MatchesThePlainLoopOnRandomHistograms) {
    using Out = typename TypeParam::out;
    // Compares the kernel with plain_otsu on random histograms; the first lambda maps each
    // population to that population plus 3.
    expect_plain_results<otsu_filter, typename TypeParam::image, Out>(
        202, [](double population) { return population + 3; },
        [](const int64_t* counts, Py_ssize_t n_bins, double population) {
            // integer_result converts plain_otsu's result into what Out stores, so both sides are
            // compared in the same form.
            return integer_result<Out>(plain_otsu(counts, n_bins, population));
        });
}

}  // namespace
}  // namespace vantrel::basicrank::testing
