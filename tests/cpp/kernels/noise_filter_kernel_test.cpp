// The noise-filter kernel on crafted histograms, for all 8 signature keys.
#include "filters/centre/noise_filter.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

struct noise_filter_row {
    const char* what;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    unsigned centre;
    int64_t distance;
};

const histogram_buffer::occupied_bins bins_3_and_12 = {{3, 1}, {12, 1}};

const noise_filter_row noise_filter_rows[] = {
    {"nearer below", 16, bins_3_and_12, 7, 4},
    {"nearer above", 16, bins_3_and_12, 9, 3},
    {"own bin occupied", 16, bins_3_and_12, 3, 0},
    {"nothing above: the top bin stands in", 16, bins_3_and_12, 14, 1},
    {"nothing below: bin 0 stands in", 16, bins_3_and_12, 1, 1},
    {"empty bin 0", 16, {{5, 1}}, 0, 0},
    {"empty top bin", 16, {{5, 1}}, 15, 0},
    {"all empty, near bin 0", 256, {}, 10, 10},
    {"all empty, near the top", 256, {}, 250, 5},
    {"only above, bin 0 nearer", 256, {{14, 1}, {40, 1}}, 3, 3},
    {"only above", 256, {{14, 1}, {40, 1}}, 10, 4},
    {"only below, the top nearer", 128, {{100, 1}, {20, 1}}, 120, 7},
    {"only below", 128, {{100, 1}, {20, 1}}, 105, 5},
    {"equal distances", 16, {{5, 1}, {9, 1}}, 7, 2},
    {"upper bin one beyond the lower distance", 32, {{10, 1}, {17, 1}}, 13, 3},
    {"upper bin at the lower distance", 32, {{10, 1}, {16, 1}}, 13, 3},
    {"upper bin one inside the lower distance", 32, {{10, 1}, {15, 1}}, 13, 2},
    {"top bin at the lower distance", 16, {{7, 1}}, 11, 4},
    {"top bin inside the lower distance", 16, {{8, 1}}, 12, 3},
    {"negative count in the own bin", 16, {{2, 1}, {6, -1}}, 6, 0},
    {"negative count occupies", 16, {{2, 1}, {8, -1}}, 6, 2},
    {"counts past n_bins ignored", 8, {{1, 1}, {9, 1}}, 6, 1},
    {"n_bins 1", 1, {}, 0, 0},
    {"centre past n_bins: down to the highest occupied bin", 8, {{2, 1}, {5, 1}, {9, 1}}, 20, 15},
    {"centre past n_bins, nothing occupied: down to bin 0", 8, {{9, 1}}, 12, 12},
    {"centre at n_bins", 8, {{3, 1}, {8, 1}}, 8, 5},
    {"n_bins 0", 0, {{0, 1}}, 7, 7},
    {"n_bins negative", -3, {{0, 1}}, 7, 7},
};

template <class Key>
class noise_filter_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(noise_filter_kernel, all_keys);

/// The kernel has no population guard: every population gives the same.
TYPED_TEST(noise_filter_kernel, StoresTheDistanceToTheNearestOccupiedBin) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    for (const auto& row : noise_filter_rows) {
        if (row.centre > std::numeric_limits<Image>::max()) continue;
        SCOPED_TRACE(row.what);
        const histogram_buffer histogram(row.n_bins, row.occupied);
        for (double population : {3.0, 0.0, -0.0, nan}) {
            EXPECT_TRUE(same_bits(integer_result<Out>(row.distance),
                                  run_kernel<noise_filter_filter, Image, Out>(
                                      histogram.view(), population, row.n_bins,
                                      static_cast<Image>(row.centre))))
                << "population " << population;
        }
    }
}

TEST(noise_filter_kernel, WrapsADistanceOf300IntoUint8) {
    const histogram_buffer histogram(1000, {{0, 1}, {700, 1}});
    const auto run = [&]<class Out>(Out) {
        return run_kernel<noise_filter_filter, uint16_t, Out>(histogram.view(), 2, 1000, 300);
    };
    EXPECT_EQ(44, run(uint8_t{}));
    EXPECT_EQ(300, run(uint16_t{}));
    EXPECT_EQ(300.0f, run(float32_t{}));
    EXPECT_EQ(300.0, run(float64_t{}));
}

}  // namespace
}  // namespace vantrel::basicrank::testing
