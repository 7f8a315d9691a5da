// The windowed-histogram kernel on crafted histograms, for all 8 signature
// keys: out_depth values per pixel, each count times 1 / population.
#include "filters/distribution/windowed_hist.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

/// Values past out_depth that must keep what they held.
constexpr Py_ssize_t guard_values = 2;

/// Runs the kernel as the engine does on an output pixel of out_depth values
/// followed by two more, all holding `kept`; checks that the two stay and
/// returns the pixel's out_depth values.
template <class Image, class Out>
std::vector<Out> run_windowed(const array_view& histogram, double population, Py_ssize_t n_bins,
                              Py_ssize_t out_depth, Image centre) {
    constexpr kernel_fn<Image, Out> kernel = &kernel_variant<windowed_hist_filter, Image, Out>;
    const Out before = value_for<Out>(kept);
    const Py_ssize_t written = std::max<Py_ssize_t>(out_depth, 0);
    std::vector<Out> pixel(static_cast<size_t>(written + guard_values), before);
    kernel(pixel.data(), out_depth, histogram, population, centre, n_bins, n_bins / 2 + 17, nan,
           nan, -9, -9);
    for (Py_ssize_t i = written; i < written + guard_values; ++i)
        EXPECT_TRUE(same_bits(before, pixel[static_cast<size_t>(i)])) << "value " << i;
    pixel.resize(static_cast<size_t>(written));
    return pixel;
}

struct windowed_row {
    const char* what;
    double population;
    Py_ssize_t n_bins;
    Py_ssize_t out_depth;
    histogram_buffer::occupied_bins occupied;
    std::vector<stored_values> expected;  ///< one per value; empty: nothing written
};

constexpr stored_values zero = all_of(0);
constexpr stored_values one = all_of(1);
constexpr stored_values nan_value = {0, 0, std::numeric_limits<float32_t>::quiet_NaN(), nan};

/// A share below 1: as the float types hold it, 0 in integer outs.
constexpr stored_values share(double x) { return {0, 0, static_cast<float32_t>(x), x}; }

const windowed_row windowed_rows[] = {
    {"every bin", 4, 4, 4, {{0, 1}, {2, 3}}, {share(0.25), zero, share(0.75), zero}},
    {"leading bins only", 4, 4, 2, {{0, 1}, {2, 3}}, {share(0.25), zero}},
    {"past n_bins the values are 0", 4, 2, 5, {{0, 1}, {1, 3}}, {share(0.25), share(0.75), zero, zero, zero}},
    {"4 pixels in one bin give 1", 4, 8, 8, {{5, 4}}, {zero, zero, zero, zero, zero, one, zero, zero}},
    {"49 pixels in one bin stay below 1", 49, 8, 6, {{5, 49}},
     {zero, zero, zero, zero, zero, {0, 0, 1.0f, 0.9999999999999999}}},
    {"3 of 10 multiplies by the reciprocal", 10, 4, 3, {{1, 3}, {2, 7}},
     {zero, share(0.30000000000000004), share(0.7000000000000001)}},
    {"NaN population", nan, 3, 3, {{1, 2}}, {nan_value, nan_value, nan_value}},
    {"out_depth 0 writes nothing", 4, 4, 0, {{0, 4}}, {}},
    {"negative out_depth writes nothing", 4, 4, -3, {{0, 4}}, {}},
    {"n_bins 0 reads out_depth counts", 2, 0, 2, {{0, 1}, {1, 1}}, {share(0.5), share(0.5)}},
    {"a count above the population", 2, 2, 2, {{0, 600}}, {{44, 300, 300.0f, 300.0}, zero}},
};

template <class Key>
class windowed_hist_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(windowed_hist_kernel, all_keys);

TYPED_TEST(windowed_hist_kernel, StoresTheNormalisedHistogram) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    for (const auto& row : windowed_rows) {
        SCOPED_TRACE(row.what);
        // The engine's histogram holds max(n_bins, out_depth, 1) counts.
        const histogram_buffer histogram(std::max(row.n_bins, row.out_depth), row.occupied);
        for (Image centre : {Image{0}, std::numeric_limits<Image>::max()}) {
            const std::vector<Out> values = run_windowed<Image, Out>(
                histogram.view(), row.population, row.n_bins, row.out_depth, centre);
            ASSERT_EQ(row.expected.size(), values.size());
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_TRUE(same_bits(value_for<Out>(row.expected[i]), values[i])) << "value " << i;
        }
    }
}

/// A pixel that counts nothing gets out_depth zero values (+0.0 in floats)
/// and no count is read: the histogram here has no data at all.
TYPED_TEST(windowed_hist_kernel, StoresZerosWithoutReadingWhenPopulationIsZero) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    const array_view no_counts{};
    for (double population : {0.0, -0.0}) {
        for (Py_ssize_t out_depth : {Py_ssize_t{4}, Py_ssize_t{1}, Py_ssize_t{0}, Py_ssize_t{-2}}) {
            SCOPED_TRACE(::testing::Message() << "population " << population << ", out_depth "
                                              << out_depth);
            const std::vector<Out> values =
                run_windowed<Image, Out>(no_counts, population, 256, out_depth, Image{3});
            ASSERT_EQ(static_cast<size_t>(std::max<Py_ssize_t>(out_depth, 0)), values.size());
            for (Out value : values) EXPECT_TRUE(same_bits(Out{0}, value));
        }
    }
}

}  // namespace
}  // namespace vantrel::basicrank::testing
