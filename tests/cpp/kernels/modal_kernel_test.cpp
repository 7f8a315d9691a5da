// The modal kernel on crafted histograms, for all 8 signature keys.
#include "filters/order_mode/modal.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Bin 2^16 + 5 lies inside n_bins 2^16 + 6 and wraps to 5 in both uint8 and uint16.
constexpr Py_ssize_t two_16 = Py_ssize_t{1} << 16;
// 2^24 + 1 has no float32 value, so the float32 out stores 2^24 while float64 keeps it exactly.
constexpr Py_ssize_t two_24 = Py_ssize_t{1} << 24;

// The result moves only on a count strictly above the running best, which starts at 0. Ties
// therefore keep the lowest bin, and histograms with no positive count store 0. With bins 2, 3 and
// 5 all at 3, bin 2 wins; with 3 at bins 1 and 3 and an empty bin 2 between them, bin 1 wins.
const kernel_row modal_rows[] = {
    {"NaN population is not guarded", nan, 4, {{1, 2}, {2, 7}, {3, 7}}, all_of(2)},
    {"equal counts go to the lowest bin", 11, 3, {{0, 5}, {1, 5}, {2, 1}}, all_of(0)},
    {"tie after an empty bin", 6, 4, {{1, 3}, {3, 3}}, all_of(1)},
    {"only the top bin", 1, 3, {{2, 1}}, all_of(2)},
    {"no count above 0 gives 0", 1, 3, {{0, -4}, {2, -1}}, all_of(0)},
    {"negative counts beside the largest", 9, 6, {{0, -4}, {2, 3}, {3, 3}, {4, -1}, {5, 3}},
     all_of(2)},
    {"every count 0", 1, 4, {}, all_of(0)},
    {"counts past n_bins ignored", 3, 2, {{0, 1}, {1, 2}, {2, 9}}, all_of(1)},
    {"300 wraps in uint8", 2, 400, {{7, 1}, {300, 2}}, {44, 300, 300.0f, 300.0}},
    {"2^16 + 5 wraps in uint16", 1, two_16 + 6, {{two_16 + 5, 1}}, {5, 5, 65541.0f, 65541.0}},
    {"float32 rounds 2^24 + 1", 1, two_24 + 2, {{two_24 + 1, 1}}, {1, 1, 0x1p24f, 16777217.0}},
    {"n_bins 0", 5, 0, {{0, 5}}, all_of(0)},
    {"n_bins negative", 5, -3, {{0, 5}}, all_of(0)},
};

template <class Key>
class modal_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(modal_kernel, all_keys);

TYPED_TEST(modal_kernel, StoresTheLowestBinOfTheLargestPositiveCount) {
    expect_rows<modal_filter, TypeParam>(modal_rows);
}

TYPED_TEST(modal_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<modal_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
