// The subtract-mean kernel on crafted histograms, for all 8 signature keys.
#include "filters/mean/subtract_mean.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Checks the subtract-mean kernel on crafted rows for each signature key. As the rows work out,
// the kernel computes (centre - mean) * 0.5 + bin_offset - 1.0 in float64, where mean is the sum
// of bin times count below n_bins divided by the population. It then truncates toward zero and
// wraps in integer outputs, so -2.5 stores 254 in uint8. A zero population is checked separately.
constexpr int64_t two_53 = int64_t{1} << 53;

/// Each row ends with the centre value and the bin offset.
const kernel_row subtract_mean_rows[] = {
    {"centre at the mean gives bin_offset - 1", 1, 256, {{3, 1}}, all_of(127), 3, 128},
    {"above the mean", 2, 256, {{2, 1}, {4, 1}}, all_of(10), 5, 10},
    {"negative result wraps", 2, 256, {{2, 1}, {4, 1}}, real(-2.5, 254, 65534), 0, 0},
    {"truncates toward zero", 1, 256, {{3, 1}}, real(-0.5, 0, 0), 4, 0},
    {"result past the out range wraps", 1, 256, {{0, 1}}, real(326.5, 70, 326), 255, 200},
    {"population other than the sum of counts", 4, 256, {{5, 2}}, real(0.25, 0, 0), 5, 0},
    {"NaN population is not guarded", nan, 256, {{5, 2}}, real(nan, 0, 0), 5, 128},
    {"n_bins 0: the mean is 0", 1, 0, {{0, 1}}, all_of(9), 10, 5},
    {"n_bins negative: the mean is 0", 1, -4, {{0, 1}}, all_of(9), 10, 5},
    {"counts past n_bins ignored", 1, 4, {{2, 1}, {6, 3}}, all_of(8), 4, 8},
    {"each step rounds in float64", 3, 4, {{0, 2}, {1, 1}},
     real(((1.0 - 1.0 / 3.0) * 0.5 + 100.0) - 1.0, 99, 99), 1, 100},
    {"2^31 leaves the int32 range", 1, 4, {{0, 1}},
     real(0x1p31, 0, 0), 0, (Py_ssize_t{1} << 31) + 1},
    {"huge bin_offset enters as its nearest float64", 1, 4, {{0, 1}},
     real(0x1p53 - 1.0, 0, 0), 0, two_53 + 1},
    {"1.0 is subtracted after the offset is added", 1, 4, {{0, 1}},
     real(0x1p53 - 1.0, 0, 0), 1, two_53},
    {"12-bit values", 2, 4096, {{0, 1}, {4000, 1}}, real(3047.0, 231, 3047), 4000, 2048},
};

template <class Key>
class subtract_mean_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(subtract_mean_kernel, all_keys);

// Example from the 12-bit row: the mean is (0 + 4000) / 2 = 2000, so centre 4000 gives 1000 + 2048
// - 1 = 3047, which wraps to 231 in uint8. In the two_53 row with centre 1, adding 0.5 to 2^53
// rounds back to 2^53 before 1.0 is taken off.
TYPED_TEST(subtract_mean_kernel, StoresHalfTheDistanceFromTheMeanMovedByTheOffset) {
    expect_rows<subtract_mean_filter, TypeParam>(subtract_mean_rows);
}

TYPED_TEST(subtract_mean_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<subtract_mean_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
