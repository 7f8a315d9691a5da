// The equalize kernel on crafted histograms, for all 8 signature keys.
#include "filters/centre/equalize.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();

struct equalize_row {
    const char* what;
    double population;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    unsigned centre;
    stored_values expected;
};

/// The same float64 result stored by the conversion rules: truncated toward
/// zero (integer outs), nearest float32, itself.
constexpr stored_values real(double x, uint8_t u8, uint16_t u16) {
    return {u8, u16, static_cast<float32_t>(x), x};
}

const equalize_row equalize_rows[] = {
    {"three of seven at or below the centre", 7, 256, {{2, 1}, {5, 2}, {9, 4}}, 5,
     real(765.0 / 7.0, 109, 109)},
    {"all at or below the centre gives n_bins - 1", 4, 300, {{3, 4}}, 10,
     {43, 299, 299.0f, 299.0}},
    {"centre 0 counts bin 0 alone", 8, 256, {{0, 2}, {1, 6}}, 0, real(63.75, 63, 63)},
    {"centre past n_bins counts every bin below n_bins", 3, 4, {{1, 2}, {3, 1}, {6, 5}}, 200,
     all_of(3)},
    {"n_bins 1 scales by 0", 5, 1, {{0, 5}}, 0, all_of(0)},
    {"n_bins 0", 3, 0, {{0, 3}}, 1, all_of(0)},
    {"n_bins negative", 3, -4, {{0, 3}}, 1, all_of(0)},
    {"n_bins 0, negative population gives -0.0", -2, 0, {{0, 3}}, 1, {0, 0, -0.0f, -0.0}},
    {"bins up to the centre empty", 3, 256, {{50, 3}}, 10, all_of(0)},
    {"NaN population is not guarded", nan, 256, {{1, 1}}, 5, {0, 0, static_cast<float32_t>(nan), nan}},
    {"quotient truncates toward zero", 2, 4, {{0, 1}, {2, 2}}, 1, real(1.5, 1, 1)},
    {"product wraps", 1, 4, {{0, int64_t{1} << 62}}, 0, real(-0x1p62, 0, 0)},
    {"cumulative count wraps", 1, 2, {{0, int64_max}, {1, 1}}, 1, real(-0x1p63, 0, 0)},
    {"12-bit value wraps in uint8", 2, 4096, {{100, 1}, {4000, 1}}, 4000,
     real(4095.0, 255, 4095)},
    {"12-bit values, none up to the centre", 2, 4096, {{3000, 2}}, 1000, all_of(0)},
    {"12-bit values, the top bin alone up to the centre", 2, 4096, {{4095, 1}, {5000, 1}}, 65535,
     real(2047.5, 255, 2047)},
};

template <class Key>
class equalize_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(equalize_kernel, all_keys);

TYPED_TEST(equalize_kernel, ScalesTheCountAtOrBelowTheCentre) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    for (const auto& row : equalize_rows) {
        if (row.centre > std::numeric_limits<Image>::max()) continue;
        SCOPED_TRACE(row.what);
        const histogram_buffer histogram(row.n_bins, row.occupied);
        EXPECT_TRUE(same_bits(value_for<Out>(row.expected),
                              run_kernel<equalize_filter, Image, Out>(
                                  histogram.view(), row.population, row.n_bins,
                                  static_cast<Image>(row.centre))));
    }
}

TYPED_TEST(equalize_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<equalize_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
