// The noise-filter kernel on crafted histograms, for all 8 signature keys.
#include "filters/centre/noise_filter.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Occupied bins shared by the first five rows, which vary only the centre. Centre 7 is 4 above bin
// 3 and 5 below bin 12, so 4 is stored. Centre 14 has no occupied bin above it, so top bin 15, at
// distance 1, stands in.
const histogram_buffer::occupied_bins bins_3_and_12 = {{3, 1}, {12, 1}};

/// Each row ends with the centre value.
const kernel_row noise_filter_rows[] = {
    {"nearer below", 3, 16, bins_3_and_12, all_of(4), 7},
    {"nearer above", 3, 16, bins_3_and_12, all_of(3), 9},
    {"own bin occupied", 3, 16, bins_3_and_12, all_of(0), 3},
    {"nothing above: the top bin stands in", 3, 16, bins_3_and_12, all_of(1), 14},
    {"nothing below: bin 0 stands in", 3, 16, bins_3_and_12, all_of(1), 1},
    {"empty bin 0", 3, 16, {{5, 1}}, all_of(0), 0},
    {"empty top bin", 3, 16, {{5, 1}}, all_of(0), 15},
    {"all empty, near bin 0", 3, 256, {}, all_of(10), 10},
    {"all empty, near the top", 3, 256, {}, all_of(5), 250},
    {"only above, bin 0 nearer", 3, 256, {{14, 1}, {40, 1}}, all_of(3), 3},
    {"only above", 3, 256, {{14, 1}, {40, 1}}, all_of(4), 10},
    {"only below, the top nearer", 3, 128, {{100, 1}, {20, 1}}, all_of(7), 120},
    {"only below", 3, 128, {{100, 1}, {20, 1}}, all_of(5), 105},
    {"equal distances", 3, 16, {{5, 1}, {9, 1}}, all_of(2), 7},
    {"upper bin one beyond the lower distance", 3, 32, {{10, 1}, {17, 1}}, all_of(3), 13},
    {"upper bin at the lower distance", 3, 32, {{10, 1}, {16, 1}}, all_of(3), 13},
    {"upper bin one inside the lower distance", 3, 32, {{10, 1}, {15, 1}}, all_of(2), 13},
    {"top bin at the lower distance", 3, 16, {{7, 1}}, all_of(4), 11},
    {"top bin inside the lower distance", 3, 16, {{8, 1}}, all_of(3), 12},
    {"negative count in the own bin", 3, 16, {{2, 1}, {6, -1}}, all_of(0), 6},
    {"negative count occupies", 3, 16, {{2, 1}, {8, -1}}, all_of(2), 6},
    {"counts past n_bins ignored", 3, 8, {{1, 1}, {9, 1}}, all_of(1), 6},
    {"n_bins 1", 3, 1, {}, all_of(0), 0},
    {"centre past n_bins: down to the highest occupied bin", 3, 8, {{2, 1}, {5, 1}, {9, 1}},
     all_of(15), 20},
    {"centre past n_bins, nothing occupied: down to bin 0", 3, 8, {{9, 1}}, all_of(12), 12},
    {"centre at n_bins", 3, 8, {{3, 1}, {8, 1}}, all_of(5), 8},
    {"n_bins 0", 3, 0, {{0, 1}}, all_of(7), 7},
    {"n_bins negative", 3, -3, {{0, 1}}, all_of(7), 7},
};

/// The rows with `population` in place of their own.
std::vector<kernel_row> at_population(std::span<const kernel_row> rows, double population) {
    // Works on a copy, so the shared table keeps its population of 3 for the next pass.
    std::vector<kernel_row> moved(rows.begin(), rows.end());
    for (kernel_row& row : moved) row.population = population;
    return moved;
}

template <class Key>
class noise_filter_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(noise_filter_kernel, all_keys);

/// The kernel has no population guard: the rows, written at population 3,
/// give the same at every population.
TYPED_TEST(noise_filter_kernel, StoresTheDistanceToTheNearestOccupiedBin) {
    // Rows written at population 3 must give the same result at 0, -0.0 and NaN, values that any
    // population guard would treat differently.
    for (double population : {3.0, 0.0, -0.0, nan}) {
        // Tags any failure with the population in use.
        SCOPED_TRACE(::testing::Message() << "population " << population);
        expect_rows<noise_filter_filter, TypeParam>(at_population(noise_filter_rows, population));
    }
}

// With bins 0 and 700 occupied and centre 300, the distance of 300 below beats 400 above, and 300
// mod 256 gives 44 in uint8.
TEST(noise_filter_kernel, WrapsADistanceOf300IntoUint8) {
    const histogram_buffer histogram(1000, {{0, 1}, {700, 1}});
    // The lambda takes an out value only for its type, so one body runs the kernel with population
    // 2, n_bins 1000 and centre 300 for each out type.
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
