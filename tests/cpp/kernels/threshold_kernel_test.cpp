// The threshold kernel on crafted histograms, for all 8 signature keys.
#include "filters/mean/threshold.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();

struct threshold_row {
    const char* what;
    double population;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    unsigned centre;
    bool above;
};

const threshold_row threshold_rows[] = {
    {"at the mean", 4, 256, {{3, 4}}, 3, false},
    {"above the mean", 4, 256, {{3, 4}}, 4, true},
    {"below the mean", 4, 256, {{3, 4}}, 2, false},
    {"above a fractional mean", 3, 256, {{2, 1}, {3, 2}}, 3, true},
    {"below a fractional mean", 3, 256, {{2, 1}, {3, 2}}, 2, false},
    {"population other than the sum of counts", 4, 256, {{5, 2}}, 3, true},
    {"NaN population: no centre lies above", nan, 256, {{5, 2}}, 255, false},
    {"n_bins 0: the mean is 0", 3, 0, {{5, 3}}, 1, true},
    {"n_bins 0, centre 0", 3, 0, {{5, 3}}, 0, false},
    {"n_bins negative", 3, -1, {{5, 3}}, 1, true},
    {"counts past n_bins ignored", 2, 4, {{1, 2}, {9, 5}}, 2, true},
    {"centre past n_bins", 2, 4, {{1, 2}}, 200, true},
    {"negative population", -1, 4, {{1, 1}}, 0, true},
    {"sum wraps", 1, 3, {{2, int64_max}}, 0, true},
    {"12-bit values, at the mean", 1, 4096, {{4095, 1}}, 4095, false},
    {"16-bit centre above a 12-bit mean", 1, 4096, {{4095, 1}}, 65535, true},
};

template <class Key>
class threshold_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(threshold_kernel, all_keys);

TYPED_TEST(threshold_kernel, StoresOneStrictlyAboveTheMean) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    for (const auto& row : threshold_rows) {
        if (row.centre > std::numeric_limits<Image>::max()) continue;
        SCOPED_TRACE(row.what);
        const histogram_buffer histogram(row.n_bins, row.occupied);
        EXPECT_TRUE(same_bits(row.above ? Out{1} : Out{0},
                              run_kernel<threshold_filter, Image, Out>(
                                  histogram.view(), row.population, row.n_bins,
                                  static_cast<Image>(row.centre))));
    }
}

TYPED_TEST(threshold_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<threshold_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
