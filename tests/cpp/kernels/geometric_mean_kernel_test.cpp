// The geometric-mean kernel on crafted histograms, for all 8 signature keys,
// and its rounding.
#include "filters/sum_count/geometric_mean.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Rows take the geometric mean of value + 1, subtract one and round. For example, 0 and 3 become 1
// and 4, whose mean is 2, giving 1. A mean out of the int64 range stores 0, as does a NaN
// population. With no centre, each row runs at both image ends.
const kernel_row geometric_mean_rows[] = {
    {"all at 0", 5, 256, {{0, 5}}, all_of(0)},
    {"0 and 3 give 1", 2, 256, {{0, 1}, {3, 1}}, all_of(1)},
    {"1 and 9 give 3, not the arithmetic 5", 2, 256, {{1, 1}, {9, 1}}, all_of(3)},
    {"three 0 and one 1 give 0", 4, 256, {{0, 3}, {1, 1}}, all_of(0)},
    {"five at 300 wrap in uint8", 5, 400, {{300, 5}}, {44, 300, 300.0f, 300.0}},
    {"seven at 65535", 7, 65536, {{65535, 7}}, {255, 65535, 65535.0f, 65535.0}},
    {"counts past n_bins ignored", 1, 4, {{3, 1}, {7, 5}}, all_of(3)},
    {"negative count takes its logarithm", 1, 16, {{0, 2}, {3, -1}, {7, 1}}, all_of(1)},
    {"negative population rounds away from zero", -1, 16, {{9, 1}}, {255, 65535, -1.0f, -1.0}},
    {"NaN population stores 0", nan, 16, {{9, 1}}, all_of(0)},
    {"mean past the 64-bit range stores 0", 1e-300, 256, {{255, 1}}, all_of(0)},
    {"n_bins 0 stores 0", 3, 0, {{0, 3}}, all_of(0)},
    {"n_bins negative stores 0", 3, -2, {{5, 3}}, all_of(0)},
};

template <class Key>
class geometric_mean_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(geometric_mean_kernel, all_keys);

TYPED_TEST(geometric_mean_kernel, StoresTheRoundedGeometricMeanOfValuePlusOne) {
    expect_rows<geometric_mean_filter, TypeParam>(geometric_mean_rows);
}

/// A uniform neighbourhood of value g gives g back, also where the shifted
/// mean lies a hair below g: every g below 1024, then a spread up to 65535
/// (a scan reads g + 1 bins, so all 65536 would cost minutes).
TEST(geometric_mean_uniform, NeighbourhoodGivesItsOwnValue) {
    // The first loop covers every value below 1024; after that only every 61st value is tested,
    // with 65535 added so that the top value is always tested.
    std::vector<Py_ssize_t> values;
    for (Py_ssize_t value = 0; value < 1024; ++value) values.push_back(value);
    for (Py_ssize_t value = 1024; value < 65535; value += 61) values.push_back(value);
    values.push_back(65535);
    // The one zeroed buffer of 65536 bins is reused for every case, so each case costs only the
    // scan.
    histogram_buffer histogram(65536, {});
    // counts() gives a const pointer, but the calloc'd buffer itself is writable, so the test sets
    // bins in place.
    int64_t* counts = const_cast<int64_t*>(histogram.counts());
    for (int64_t count : {int64_t{1}, int64_t{5}, int64_t{7}, int64_t{1000}, int64_t{123457}}) {
        for (Py_ssize_t value : values) {
            counts[value] = count;
            // With n_bins = value + 1, the single occupied bin is the last one scanned. The
            // population equals its count, so the mean is exactly that bin's value plus one.
            const float64_t stored = run_kernel<geometric_mean_filter, uint16_t, float64_t>(
                histogram.view(), static_cast<double>(count), value + 1, uint16_t{0});
            // Clearing the bin again leaves exactly one occupied bin for the next value.
            counts[value] = 0;
            ASSERT_TRUE(same_bits(static_cast<float64_t>(value), stored))
                << "value " << value << ", count " << count;
        }
    }
}

TYPED_TEST(geometric_mean_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<geometric_mean_filter, typename TypeParam::image, typename TypeParam::out>();
}

// rounded adds or subtracts one half, then truncates. Results from -2^63 up to just below 2^63 are
// kept; 0x1p63, 1e19, -1e19, infinity and NaN all give 0.
TEST(geometric_mean_rounding, AddsOrSubtractsOneHalfThenTruncates) {
    const struct {
        double shifted;
        int64_t expected;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.49999999999999994, 1},  // + 0.5 already rounds to 1.0
        {0.4, 0},
        {2.5, 3},
        {-2.5, -3},
        {-0.4, 0},
        {299.99999999999994, 300},
        {-0x1p63, std::numeric_limits<int64_t>::min()},
        {0x1p63, 0},
        {1e19, 0},
        {-1e19, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {nan, 0},
    };
    for (const auto& c : cases) {
        // Printing the input names the failing case, since the expected value alone does not
        // identify it.
        EXPECT_EQ(c.expected, geometric_mean_filter::rounded(c.shifted)) << c.shifted;
    }
}

}  // namespace
}  // namespace vantrel::basicrank::testing
