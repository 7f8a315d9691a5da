// The majority kernel on crafted histograms, for all 8 signature keys.
#include "filters/order_mode/majority.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Each row holds a label, the population, n_bins, the occupied bins as (bin, count), and the
// stored values for the uint8, uint16, float32 and float64 outs; all_of repeats one value. A later
// bin moves the result only when its count is strictly greater. With bin 0 at -1, bin 1's count of
// 0 wins, while equal counts of -2 keep bin 0. 300 mod 256 gives 44 in uint8.
const kernel_row majority_rows[] = {
    {"NaN population is not guarded", nan, 3, {{0, 1}, {1, 4}, {2, 2}}, all_of(1)},
    {"tie goes to the lowest bin", 12, 3, {{0, 2}, {1, 5}, {2, 5}}, all_of(1)},
    {"bin 0 keeps the lead", 18, 3, {{0, 7}, {1, 5}, {2, 6}}, all_of(0)},
    {"counts past n_bins ignored", 3, 2, {{0, 1}, {1, 2}, {2, 9}}, all_of(1)},
    {"negative counts: the largest wins", 1, 3, {{0, -3}, {1, -1}, {2, -2}}, all_of(1)},
    {"0 beats a negative bin 0", 1, 2, {{0, -1}}, all_of(1)},
    {"equal negative counts", 1, 3, {{0, -2}, {1, -2}, {2, -2}}, all_of(0)},
    {"every count 0", 1, 4, {}, all_of(0)},
    {"top bin", 1, 256, {{255, 1}}, all_of(255)},
    {"300 wraps in uint8", 5, 1000, {{2, 2}, {300, 3}}, {44, 300, 300.0f, 300.0}},
    {"n_bins 1", 6, 1, {{0, 1}, {1, 5}}, all_of(0)},
    {"n_bins 0", 6, 0, {{0, 1}, {1, 5}}, all_of(0)},
    {"n_bins negative", 6, -2, {{0, 1}, {1, 5}}, all_of(0)},
};

template <class Key>
class majority_kernel : public ::testing::Test {};
// all_keys runs each typed test once per signature key, and each key names an image type and an
// out type.
TYPED_TEST_SUITE(majority_kernel, all_keys);

TYPED_TEST(majority_kernel, StoresTheLowestBinOfTheLargestCount) {
    expect_rows<majority_filter, TypeParam>(majority_rows);
}

// Runs the zero-population check for this filter with the key's image and out types.
TYPED_TEST(majority_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<majority_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
