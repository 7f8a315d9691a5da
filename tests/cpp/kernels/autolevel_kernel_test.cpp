// The autolevel kernel on crafted histograms, for all 8 signature keys.
#include "filters/autolevel/autolevel.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

struct autolevel_row {
    const char* what;
    double population;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    unsigned centre;
    stored_values expected;
};

const histogram_buffer::occupied_bins bins_10_and_20 = {{10, 1}, {20, 1}};

const autolevel_row autolevel_rows[] = {
    {"inside the range, truncated", 2, 256, bins_10_and_20, 15, all_of(127)},
    {"at the low end", 2, 256, bins_10_and_20, 10, all_of(0)},
    {"at the high end", 2, 256, bins_10_and_20, 20, all_of(255)},
    {"below the range", 2, 256, bins_10_and_20, 0, {1, 65281, -255.0f, -255.0}},
    {"above the range", 2, 256, bins_10_and_20, 30, {254, 510, 510.0f, 510.0}},
    {"negative quotient truncates toward zero", 2, 256, {{10, 1}, {14, 1}}, 9,
     {193, 65473, -63.0f, -63.0}},
    {"NaN population is not guarded", nan, 256, bins_10_and_20, 15, all_of(127)},
    {"negative count occupies", 3, 16, {{3, -2}, {9, 5}}, 6, all_of(7)},
    {"counts past n_bins ignored", 2, 8, {{1, 1}, {5, 1}, {9, 1}}, 3, all_of(3)},
    {"uniform neighbourhood", 4, 256, {{7, 4}}, 200, all_of(0)},
    {"no occupied bin", 4, 256, {}, 15, all_of(0)},
    {"n_bins 1", 2, 1, {{0, 1}, {5, 1}}, 0, all_of(0)},
    {"n_bins 0", 2, 0, {{0, 1}, {1, 1}}, 1, all_of(0)},
    {"n_bins negative", 2, -3, {{0, 1}, {1, 1}}, 1, all_of(0)},
    {"centre past n_bins", 2, 4, {{0, 1}, {2, 1}}, 1000, {220, 1500, 1500.0f, 1500.0}},
    {"widest centre widened without sign", 2, 65536, {{0, 1}, {1, 1}}, 65535,
     {1, 1, 4294836224.0f, 4294836225.0}},
};

template <class Key>
class autolevel_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(autolevel_kernel, all_keys);

TYPED_TEST(autolevel_kernel, StretchesTheOccupiedRangeOverAllBins) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    for (const auto& row : autolevel_rows) {
        if (row.centre > std::numeric_limits<Image>::max()) continue;
        SCOPED_TRACE(row.what);
        const histogram_buffer histogram(row.n_bins, row.occupied);
        EXPECT_TRUE(same_bits(value_for<Out>(row.expected),
                              run_kernel<autolevel_filter, Image, Out>(
                                  histogram.view(), row.population, row.n_bins,
                                  static_cast<Image>(row.centre))));
    }
}

TYPED_TEST(autolevel_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<autolevel_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
