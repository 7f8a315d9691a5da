// The enhance-contrast kernel on crafted histograms, for all 8 signature keys.
#include "filters/centre/enhance_contrast.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Integers above 2^24 are no longer all exact in float32, so bin two_24 + 1 rounds to 0x1p24f in
// the float32 out while float64 keeps 16777217.0.
constexpr Py_ssize_t two_24 = Py_ssize_t{1} << 24;

// With one count each at bins 10 and 20, the centre picks the nearer end: 15 ties and gives 10, 16
// gives 20, 14 gives 10, 3 below the range gives 10, and 25 above it gives 20.
const histogram_buffer::occupied_bins bins_10_and_20 = {{10, 1}, {20, 1}};

/// Each row ends with the centre value.
const kernel_row enhance_contrast_rows[] = {
    {"midway ties to the low end", 2, 256, bins_10_and_20, all_of(10), 15},
    {"nearer the high end", 2, 256, bins_10_and_20, all_of(20), 16},
    {"nearer the low end", 2, 256, bins_10_and_20, all_of(10), 14},
    {"below the range", 2, 256, bins_10_and_20, all_of(10), 3},
    {"above the range", 2, 256, bins_10_and_20, all_of(20), 25},
    {"at the high end", 2, 256, bins_10_and_20, all_of(20), 20},
    {"one occupied bin, centre below", 3, 256, {{7, 3}}, all_of(7), 0},
    {"one occupied bin, centre above", 3, 256, {{7, 3}}, all_of(7), 200},
    {"NaN population is not guarded", nan, 256, bins_10_and_20, all_of(20), 16},
    {"negative count occupies", 3, 16, {{3, -2}, {9, 5}}, all_of(9), 7},
    {"no occupied bin", 5, 256, {}, all_of(0), 100},
    {"n_bins 0", 2, 0, {{0, 1}, {1, 1}}, all_of(0), 1},
    {"n_bins negative", 2, -3, {{0, 1}, {1, 1}}, all_of(0), 1},
    {"centre past n_bins", 2, 4, {{0, 1}, {2, 1}}, all_of(2), 1000},
    {"counts past n_bins ignored", 2, 4, {{1, 1}, {6, 1}}, all_of(1), 5},
    {"300 wraps in uint8", 2, 400, {{10, 1}, {300, 1}}, {44, 300, 300.0f, 300.0}, 200},
    {"70000 wraps in uint16", 2, 70001, {{0, 1}, {70000, 1}},
     {112, 4464, 70000.0f, 70000.0}, 65535},
    {"float32 rounds to nearest", 1, two_24 + 4, {{two_24 + 1, 1}}, {1, 1, 0x1p24f, 16777217.0}, 0},
};

template <class Key>
class enhance_contrast_kernel : public ::testing::Test {};
// Each of the 8 keys brings its own image and out type, so every row runs once per key.
TYPED_TEST_SUITE(enhance_contrast_kernel, all_keys);

// expect_rows skips a row whose centre the image type cannot hold, so rows with centre 1000 or
// 65535 run only for uint16 images.
TYPED_TEST(enhance_contrast_kernel, StoresTheNearerEndOfTheOccupiedRange) {
    expect_rows<enhance_contrast_filter, TypeParam>(enhance_contrast_rows);
}

// The histogram has no data, so reading a count at population 0.0 or -0.0 would crash, whatever
// n_bins is.
TYPED_TEST(enhance_contrast_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<enhance_contrast_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
