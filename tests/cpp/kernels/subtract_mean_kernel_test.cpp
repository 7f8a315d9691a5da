// The subtract-mean kernel on crafted histograms, for all 8 signature keys.
#include "filters/mean/subtract_mean.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

constexpr int64_t two_53 = int64_t{1} << 53;

struct subtract_mean_row {
    const char* what;
    double population;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    unsigned centre;
    Py_ssize_t bin_offset;
    stored_values expected;
};

/// A float64 result as stored: truncated toward zero in integer outs (given,
/// since it may wrap), nearest float32, itself.
constexpr stored_values real(double x, uint8_t u8, uint16_t u16) {
    return {u8, u16, static_cast<float32_t>(x), x};
}

const subtract_mean_row subtract_mean_rows[] = {
    {"centre at the mean gives bin_offset - 1", 1, 256, {{3, 1}}, 3, 128, all_of(127)},
    {"above the mean", 2, 256, {{2, 1}, {4, 1}}, 5, 10, all_of(10)},
    {"negative result wraps", 2, 256, {{2, 1}, {4, 1}}, 0, 0, real(-2.5, 254, 65534)},
    {"truncates toward zero", 1, 256, {{3, 1}}, 4, 0, real(-0.5, 0, 0)},
    {"result past the out range wraps", 1, 256, {{0, 1}}, 255, 200, real(326.5, 70, 326)},
    {"population other than the sum of counts", 4, 256, {{5, 2}}, 5, 0, real(0.25, 0, 0)},
    {"NaN population is not guarded", nan, 256, {{5, 2}}, 5, 128, real(nan, 0, 0)},
    {"n_bins 0: the mean is 0", 1, 0, {{0, 1}}, 10, 5, all_of(9)},
    {"n_bins negative: the mean is 0", 1, -4, {{0, 1}}, 10, 5, all_of(9)},
    {"counts past n_bins ignored", 1, 4, {{2, 1}, {6, 3}}, 4, 8, all_of(8)},
    {"each step rounds in float64", 3, 4, {{0, 2}, {1, 1}}, 1, 100,
     real(((1.0 - 1.0 / 3.0) * 0.5 + 100.0) - 1.0, 99, 99)},
    {"2^31 leaves the int32 range", 1, 4, {{0, 1}}, 0, (Py_ssize_t{1} << 31) + 1,
     real(0x1p31, 0, 0)},
    {"huge bin_offset enters as its nearest float64", 1, 4, {{0, 1}}, 0, two_53 + 1,
     real(0x1p53 - 1.0, 0, 0)},
    {"1.0 is subtracted after the offset is added", 1, 4, {{0, 1}}, 1, two_53,
     real(0x1p53 - 1.0, 0, 0)},
    {"12-bit values", 2, 4096, {{0, 1}, {4000, 1}}, 4000, 2048, real(3047.0, 231, 3047)},
};

template <class Key>
class subtract_mean_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(subtract_mean_kernel, all_keys);

TYPED_TEST(subtract_mean_kernel, StoresHalfTheDistanceFromTheMeanMovedByTheOffset) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    for (const auto& row : subtract_mean_rows) {
        if (row.centre > std::numeric_limits<Image>::max()) continue;
        SCOPED_TRACE(row.what);
        const histogram_buffer histogram(row.n_bins, row.occupied);
        EXPECT_TRUE(same_bits(value_for<Out>(row.expected),
                              run_kernel<subtract_mean_filter, Image, Out>(
                                  histogram.view(), row.population, row.n_bins,
                                  static_cast<Image>(row.centre), row.bin_offset)));
    }
}

TYPED_TEST(subtract_mean_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<subtract_mean_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
