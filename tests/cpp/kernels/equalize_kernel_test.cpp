// The equalize kernel on crafted histograms, for all 8 signature keys.
#include "filters/centre/equalize.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// In "cumulative count wraps", int64_max plus the 1 in bin 1 wraps to -2^63. Scaled by n_bins - 1
// = 1 and divided by population 1, this gives -0x1p63.
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();

/// Each row ends with the centre value.
const kernel_row equalize_rows[] = {
    {"three of seven at or below the centre", 7, 256, {{2, 1}, {5, 2}, {9, 4}},
     real(765.0 / 7.0, 109, 109), 5},
    {"all at or below the centre gives n_bins - 1", 4, 300, {{3, 4}}, {43, 299, 299.0f, 299.0}, 10},
    {"centre 0 counts bin 0 alone", 8, 256, {{0, 2}, {1, 6}}, real(63.75, 63, 63), 0},
    {"centre past n_bins counts every bin below n_bins", 3, 4, {{1, 2}, {3, 1}, {6, 5}},
     all_of(3), 200},
    {"n_bins 1 scales by 0", 5, 1, {{0, 5}}, all_of(0), 0},
    {"n_bins 0", 3, 0, {{0, 3}}, all_of(0), 1},
    {"n_bins negative", 3, -4, {{0, 3}}, all_of(0), 1},
    {"n_bins 0, negative population gives -0.0", -2, 0, {{0, 3}}, {0, 0, -0.0f, -0.0}, 1},
    {"bins up to the centre empty", 3, 256, {{50, 3}}, all_of(0), 10},
    {"NaN population is not guarded", nan, 256, {{1, 1}},
     {0, 0, static_cast<float32_t>(nan), nan}, 5},
    {"quotient truncates toward zero", 2, 4, {{0, 1}, {2, 2}}, real(1.5, 1, 1), 1},
    {"product wraps", 1, 4, {{0, int64_t{1} << 62}}, real(-0x1p62, 0, 0), 0},
    {"cumulative count wraps", 1, 2, {{0, int64_max}, {1, 1}}, real(-0x1p63, 0, 0), 1},
    {"12-bit value wraps in uint8", 2, 4096, {{100, 1}, {4000, 1}}, real(4095.0, 255, 4095), 4000},
    {"12-bit values, none up to the centre", 2, 4096, {{3000, 2}}, all_of(0), 1000},
    {"12-bit values, the top bin alone up to the centre", 2, 4096, {{4095, 1}, {5000, 1}},
     real(2047.5, 255, 2047), 65535},
};

template <class Key>
class equalize_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(equalize_kernel, all_keys);

// The stored value is the count at or below the centre, times n_bins - 1, over the population. For
// example, bins 2 and 5 hold 3 at centre 5, and 3 * 255 / 7 is about 109.29, so 109 in integer
// outs. The product is taken in int64 before the division: 2^62 * 3 wraps to -2^62. Integer outs
// truncate and wrap, so 299 becomes 43 in uint8.
TYPED_TEST(equalize_kernel, ScalesTheCountAtOrBelowTheCentre) {
    expect_rows<equalize_filter, TypeParam>(equalize_rows);
}

// The equalize kernel divides by the population, so at zero it must store +0 without reading any
// count.
TYPED_TEST(equalize_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<equalize_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
