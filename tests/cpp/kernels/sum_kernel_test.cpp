// The sum kernel on crafted histograms, for all 8 signature keys.
#include "filters/sum_count/sum.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Checks the sum kernel, which stores the sum of bin index times count over bins below n_bins. The
// sum is accumulated in int64 with wrap-around and then converted to the output type. The
// population does not enter the sum, as the NaN and negative rows show; zero population is checked
// separately.
constexpr int64_t two_24 = int64_t{1} << 24;
constexpr int64_t two_53 = int64_t{1} << 53;
constexpr int64_t two_54 = int64_t{1} << 54;
constexpr int64_t two_62 = int64_t{1} << 62;

// Worked rows: 1*2 + 4*1 + 9*2 = 24. Next, 2 * 2^62 wraps to -2^63, so adding 3 stores 3 in
// integer outputs and -2^63 in floats. Last, 4 * -1 = -4 wraps to 252 in uint8.
const kernel_row sum_rows[] = {
    {"several bins", 5, 10, {{1, 2}, {4, 1}, {9, 2}}, all_of(24)},
    {"NaN population sums as usual", nan, 8, {{3, 2}}, all_of(6)},
    {"negative population sums as usual", -2, 8, {{3, 2}}, all_of(6)},
    {"only bin 0", 5, 4, {{0, 5}}, all_of(0)},
    {"300 wraps in uint8", 3, 256, {{100, 3}}, {44, 300, 300.0f, 300.0}},
    {"256 wraps to 0 in uint8", 2, 256, {{128, 2}}, {0, 256, 256.0f, 256.0}},
    {"2^16 + 5 wraps in uint16", 65541, 4, {{1, 65541}}, {5, 5, 65541.0f, 65541.0}},
    {"float32 rounds down to 2^24", 1, 4, {{1, two_24 + 1}}, {1, 1, 0x1p24f, 16777217.0}},
    {"float32 ties to even", 1, 4, {{1, two_24 + 3}}, {3, 3, 16777220.0f, 16777219.0}},
    {"float32 converts from the integer in one rounding", 1, 4, {{1, two_54 + (1 << 30) + 1}},
     {1, 1, 0x1p54f + 0x1p31f, 0x1p54 + 0x1p30}},
    {"float64 rounds 2^53 + 1", 1, 4, {{1, two_53 + 1}}, {1, 1, 0x1p53f, 0x1p53}},
    {"product wraps past 2^63", 1, 4, {{2, two_62}, {3, 1}}, {3, 3, -0x1p63f, -0x1p63}},
    {"negative count", 1, 8, {{4, -1}}, {252, 65532, -4.0f, -4.0}},
    {"counts past n_bins ignored", 2, 3, {{2, 1}, {5, 7}}, all_of(2)},
    {"n_bins 0 stores 0", 4, 0, {{1, 4}}, all_of(0)},
    {"n_bins negative stores 0", 4, -3, {{1, 4}}, all_of(0)},
};

template <class Key>
class sum_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(sum_kernel, all_keys);

// The two_54 row needs one direct int64-to-float32 rounding: 2^54 + 2^30 + 1 rounds up to 2^54 +
// 2^31. Going through float64 first would give 2^54 + 2^30, a tie that then rounds to 2^54.
TYPED_TEST(sum_kernel, StoresBinIndexTimesCountSummedWithWrapAround) {
    expect_rows<sum_filter, TypeParam>(sum_rows);
}

TYPED_TEST(sum_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<sum_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
