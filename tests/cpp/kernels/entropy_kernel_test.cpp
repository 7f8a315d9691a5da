// The entropy kernel on crafted histograms, for all 8 signature keys, and
// against the plain loop on random ones.
#include "filters/distribution/entropy.h"

#include "distribution_plain.h"
#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

/// Equally filled bins 0 to `bins` - 1, `count` each.
histogram_buffer::occupied_bins equal_bins(Py_ssize_t bins, int64_t count) {
    // The entropy of k equally filled bins is log2 k bits whatever the count, so 4 bins give 2 and
    // 256 give 8.
    histogram_buffer::occupied_bins occupied;
    for (Py_ssize_t bin = 0; bin < bins; ++bin) occupied.emplace_back(bin, count);
    return occupied;
}

/// A value that is not a whole number: as the float types hold it, and
/// truncated in integer outs.
stored_values real_value(double x) {
    // Going through int truncates toward zero before the narrowing, so 1.5 is stored as 1 in both
    // integer outs and as 1.5 in both float outs.
    return {static_cast<uint8_t>(static_cast<int>(x)), static_cast<uint16_t>(static_cast<int>(x)),
            static_cast<float32_t>(x), x};
}

// The population is given apart from the counts, so shares need not sum to 1. For example, count 4
// over population 8 in one bin gives -0.5 * log2 0.5 = 0.5. With no centre, each row runs at both
// image ends. Rows whose expected value comes from plain_entropy need its exact order of
// operations.
const kernel_row entropy_rows[] = {
    {"n_bins 0", 4, 0, {{0, 2}, {1, 2}}, all_of(0)},
    {"n_bins 1", 4, 1, {{0, 4}}, all_of(0)},
    {"n_bins 1 with half the population", 8, 1, {{0, 4}, {1, 4}}, real_value(0.5)},
    {"n_bins negative", 4, -3, {{0, 2}, {1, 2}}, all_of(0)},
    {"NaN population adds nothing", nan, 4, {{0, 2}, {1, 2}}, all_of(0)},
    {"negative population adds nothing", -4, 4, {{0, 2}, {1, 2}}, all_of(0)},
    {"one bin holds everything", 9, 16, {{11, 9}}, all_of(0)},
    {"no occupied bin", 5, 16, {}, all_of(0)},
    {"two equal halves", 8, 4, {{1, 4}, {3, 4}}, all_of(1)},
    {"four equal bins", 4, 4, equal_bins(4, 1), all_of(2)},
    {"256 equal bins", 256, 256, equal_bins(256, 1), all_of(8)},
    {"1, 1 and 2", 4, 3, {{0, 1}, {1, 1}, {2, 2}}, real_value(1.5)},
    {"1 and 3", 4, 2, {{0, 1}, {1, 3}}, real_value(plain_entropy(std::vector<int64_t>{1, 3}.data(), 2, 4))},
    {"three equal bins", 3, 3, equal_bins(3, 1), real_value(plain_entropy(std::vector<int64_t>{1, 1, 1}.data(), 3, 3))},
    {"255 equal bins stay below 8", 255, 256, equal_bins(255, 1),
     real_value(plain_entropy(std::vector<int64_t>(255, 1).data(), 255, 255))},
    {"empty bins add nothing", 8, 5, {{1, 4}, {3, 4}}, all_of(1)},
    {"counts past n_bins ignored", 8, 2, {{0, 4}, {1, 4}, {2, 8}}, all_of(1)},
    {"negative counts over a negative population", -6, 8, {{2, -3}, {7, -3}}, all_of(1)},
    {"equal bins beside remembered counts", 128, 200, {{3, 32}, {64, 32}, {65, 32}, {199, 32}}, all_of(2)},
    {"far apart in 65536 bins", 2, 65536, {{0, 1}, {65535, 1}}, all_of(1)},
    {"counts either side of the remembered ones", 256, 4, {{0, 63}, {1, 64}, {2, 65}, {3, 64}},
     real_value(plain_entropy(std::vector<int64_t>{63, 64, 65, 64}.data(), 4, 256))},
    {"equal bins over many chunks", 1024, 4096, equal_bins(1024, 1), all_of(10)},
};

template <class Key>
class entropy_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(entropy_kernel, all_keys);

// Counts at bins n_bins and above are written but must add nothing, as in "counts past n_bins
// ignored".
TYPED_TEST(entropy_kernel, StoresTheEntropyInBits) {
    expect_rows<entropy_filter, TypeParam>(entropy_rows);
}

TYPED_TEST(entropy_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<entropy_filter, typename TypeParam::image, typename TypeParam::out>();
}

/// The histogram here has no data at all: reading a count would crash.
TEST(entropy_kernel_limits, StoresZeroWithoutReadingWithoutBins) {
    // The population here is 5, so the zero-population guard does not apply: n_bins 0 and -7 alone
    // must keep the kernel from reading.
    const array_view no_counts{};
    for (Py_ssize_t n_bins : {Py_ssize_t{0}, Py_ssize_t{-7}}) {
        EXPECT_TRUE(same_bits(0.0, run_kernel<entropy_filter, uint8_t, float64_t>(no_counts, 5.0,
                                                                                 n_bins, 0)));
    }
}

// Seed 101 fixes the histograms. The second population, 1.5 times the sum plus 1, makes the shares
// sum to less than 1. real_result turns the plain float64 value into Out before the bits are
// compared.
TYPED_TEST(entropy_kernel, MatchesThePlainLoopOnRandomHistograms) {
    using Out = typename TypeParam::out;
    // Also a population other than the counts' sum.
    expect_plain_results<entropy_filter, typename TypeParam::image, Out>(
        101, [](double population) { return population * 1.5 + 1; },
        [](const int64_t* counts, Py_ssize_t n_bins, double population) {
            // The plain loop is given the same counts pointer and n_bins as the kernel, so bins
            // past n_bins stay out of both.
            return real_result<Out>(plain_entropy(counts, n_bins, population));
        });
}

}  // namespace
}  // namespace vantrel::basicrank::testing
