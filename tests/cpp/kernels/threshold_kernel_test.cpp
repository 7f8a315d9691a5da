// The threshold kernel on crafted histograms, for all 8 signature keys.
#include "filters/mean/threshold.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Checks the threshold kernel, which stores 1 when the centre is strictly greater than the mean
// and 0 otherwise. The mean is the sum of bin times count below n_bins divided by the population.
// Rows cover ties, fractional means, a mean of 0 when n_bins is not positive, and wrapped sums; a
// zero population is checked separately.
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();

/// The kernel stores 1 where the centre lies strictly above the mean, else 0.
constexpr stored_values above = all_of(1);
constexpr stored_values not_above = all_of(0);

/// Each row ends with the centre value.
const kernel_row threshold_rows[] = {
    {"at the mean", 4, 256, {{3, 4}}, not_above, 3},
    {"above the mean", 4, 256, {{3, 4}}, above, 4},
    {"below the mean", 4, 256, {{3, 4}}, not_above, 2},
    {"above a fractional mean", 3, 256, {{2, 1}, {3, 2}}, above, 3},
    {"below a fractional mean", 3, 256, {{2, 1}, {3, 2}}, not_above, 2},
    {"population other than the sum of counts", 4, 256, {{5, 2}}, above, 3},
    {"NaN population: no centre lies above", nan, 256, {{5, 2}}, not_above, 255},
    {"n_bins 0: the mean is 0", 3, 0, {{5, 3}}, above, 1},
    {"n_bins 0, centre 0", 3, 0, {{5, 3}}, not_above, 0},
    {"n_bins negative", 3, -1, {{5, 3}}, above, 1},
    {"counts past n_bins ignored", 2, 4, {{1, 2}, {9, 5}}, above, 2},
    {"centre past n_bins", 2, 4, {{1, 2}}, above, 200},
    {"negative population", -1, 4, {{1, 1}}, above, 0},
    {"sum wraps", 1, 3, {{2, int64_max}}, above, 0},
    {"12-bit values, at the mean", 1, 4096, {{4095, 1}}, not_above, 4095},
    {"16-bit centre above a 12-bit mean", 1, 4096, {{4095, 1}}, above, 65535},
};

template <class Key>
class threshold_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(threshold_kernel, all_keys);

// Worked rows: with a NaN population every comparison is false, so even centre 255 stores 0. With
// population -1 the mean is -1, so centre 0 lies above it. 2 * int64_max wraps to -2, so centre 0
// lies above that mean too.
TYPED_TEST(threshold_kernel, StoresOneStrictlyAboveTheMean) {
    expect_rows<threshold_filter, TypeParam>(threshold_rows);
}

TYPED_TEST(threshold_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<threshold_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
