// The autolevel kernel on crafted histograms, for all 8 signature keys.
#include "filters/autolevel/autolevel.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// The occupied range is 10..20. With 256 bins, the rows expect (centre − 10) · 255 / 10 truncated
// toward zero: centre 15 gives 127, and centre 0 gives −255, whose low byte is 1.
const histogram_buffer::occupied_bins bins_10_and_20 = {{10, 1}, {20, 1}};

/// Each row ends with the centre value.
const kernel_row autolevel_rows[] = {
    {"inside the range, truncated", 2, 256, bins_10_and_20, all_of(127), 15},
    {"at the low end", 2, 256, bins_10_and_20, all_of(0), 10},
    {"at the high end", 2, 256, bins_10_and_20, all_of(255), 20},
    {"below the range", 2, 256, bins_10_and_20, {1, 65281, -255.0f, -255.0}, 0},
    {"above the range", 2, 256, bins_10_and_20, {254, 510, 510.0f, 510.0}, 30},
    {"negative quotient truncates toward zero", 2, 256, {{10, 1}, {14, 1}},
     {193, 65473, -63.0f, -63.0}, 9},
    {"NaN population is not guarded", nan, 256, bins_10_and_20, all_of(127), 15},
    {"negative count occupies", 3, 16, {{3, -2}, {9, 5}}, all_of(7), 6},
    {"counts past n_bins ignored", 2, 8, {{1, 1}, {5, 1}, {9, 1}}, all_of(3), 3},
    {"uniform neighbourhood", 4, 256, {{7, 4}}, all_of(0), 200},
    {"no occupied bin", 4, 256, {}, all_of(0), 15},
    {"n_bins 1", 2, 1, {{0, 1}, {5, 1}}, all_of(0), 0},
    {"n_bins 0", 2, 0, {{0, 1}, {1, 1}}, all_of(0), 1},
    {"n_bins negative", 2, -3, {{0, 1}, {1, 1}}, all_of(0), 1},
    {"centre past n_bins", 2, 4, {{0, 1}, {2, 1}}, {220, 1500, 1500.0f, 1500.0}, 1000},
    {"widest centre widened without sign", 2, 65536, {{0, 1}, {1, 1}},
     {1, 1, 4294836224.0f, 4294836225.0}, 65535},
};

template <class Key>
class autolevel_kernel : public ::testing::Test {};
// Every signature key runs the whole table.
TYPED_TEST_SUITE(autolevel_kernel, all_keys);

// expect_rows checks each row against this key's image and out types.
TYPED_TEST(autolevel_kernel, StretchesTheOccupiedRangeOverAllBins) {
    expect_rows<autolevel_filter, TypeParam>(autolevel_rows);
}

// With zero population, the kernel must store zero without reading the histogram.
TYPED_TEST(autolevel_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<autolevel_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
