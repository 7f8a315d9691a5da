// The enhance-contrast kernel on crafted histograms, for all 8 signature keys.
#include "filters/centre/enhance_contrast.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

constexpr Py_ssize_t two_24 = Py_ssize_t{1} << 24;

struct enhance_contrast_row {
    const char* what;
    double population;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    unsigned centre;
    stored_values expected;
};

const histogram_buffer::occupied_bins bins_10_and_20 = {{10, 1}, {20, 1}};

const enhance_contrast_row enhance_contrast_rows[] = {
    {"midway ties to the low end", 2, 256, bins_10_and_20, 15, all_of(10)},
    {"nearer the high end", 2, 256, bins_10_and_20, 16, all_of(20)},
    {"nearer the low end", 2, 256, bins_10_and_20, 14, all_of(10)},
    {"below the range", 2, 256, bins_10_and_20, 3, all_of(10)},
    {"above the range", 2, 256, bins_10_and_20, 25, all_of(20)},
    {"at the high end", 2, 256, bins_10_and_20, 20, all_of(20)},
    {"one occupied bin, centre below", 3, 256, {{7, 3}}, 0, all_of(7)},
    {"one occupied bin, centre above", 3, 256, {{7, 3}}, 200, all_of(7)},
    {"NaN population is not guarded", nan, 256, bins_10_and_20, 16, all_of(20)},
    {"negative count occupies", 3, 16, {{3, -2}, {9, 5}}, 7, all_of(9)},
    {"no occupied bin", 5, 256, {}, 100, all_of(0)},
    {"n_bins 0", 2, 0, {{0, 1}, {1, 1}}, 1, all_of(0)},
    {"n_bins negative", 2, -3, {{0, 1}, {1, 1}}, 1, all_of(0)},
    {"centre past n_bins", 2, 4, {{0, 1}, {2, 1}}, 1000, all_of(2)},
    {"counts past n_bins ignored", 2, 4, {{1, 1}, {6, 1}}, 5, all_of(1)},
    {"300 wraps in uint8", 2, 400, {{10, 1}, {300, 1}}, 200, {44, 300, 300.0f, 300.0}},
    {"70000 wraps in uint16", 2, 70001, {{0, 1}, {70000, 1}}, 65535,
     {112, 4464, 70000.0f, 70000.0}},
    {"float32 rounds to nearest", 1, two_24 + 4, {{two_24 + 1, 1}}, 0,
     {1, 1, 0x1p24f, 16777217.0}},
};

template <class Key>
class enhance_contrast_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(enhance_contrast_kernel, all_keys);

TYPED_TEST(enhance_contrast_kernel, StoresTheNearerEndOfTheOccupiedRange) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    for (const auto& row : enhance_contrast_rows) {
        if (row.centre > std::numeric_limits<Image>::max()) continue;
        SCOPED_TRACE(row.what);
        const histogram_buffer histogram(row.n_bins, row.occupied);
        EXPECT_TRUE(same_bits(value_for<Out>(row.expected),
                              run_kernel<enhance_contrast_filter, Image, Out>(
                                  histogram.view(), row.population, row.n_bins,
                                  static_cast<Image>(row.centre))));
    }
}

TYPED_TEST(enhance_contrast_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<enhance_contrast_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
