// The population kernel for all 8 signature keys: it stores the population
// alone, converted as a real result, and reads no count.
#include "filters/sum_count/pop.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Expected float32 results when a float64 NaN, infinity or 1e300 population is narrowed.
constexpr float32_t f32_nan = std::numeric_limits<float32_t>::quiet_NaN();
constexpr float32_t f32_infinity = std::numeric_limits<float32_t>::infinity();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A population and the values expected for each out type; there is no histogram, because the
// kernel reads none.
struct pop_row {
    const char* what;
    double population;
    stored_values expected;
};

// Integer outs truncate toward zero, then wrap. 65836 = 2^16 + 300 gives 300 in uint16 and 44 in
// uint8. -3.5 becomes -3, stored as 253 and 65533. 2^31 - 1 sets all the low bits, giving 255 and
// 65535, while 2^31 and beyond store 0. Float32 rounds ties to even: 16777219 becomes 16777220.
const pop_row pop_rows[] = {
    {"zero is stored without a guard", 0.0, all_of(0)},
    {"negative zero keeps its sign in float outs", -0.0, {0, 0, -0.0f, -0.0}},
    {"small", 9, all_of(9)},
    {"300 wraps in uint8", 300, {44, 300, 300.0f, 300.0}},
    {"256 wraps to 0 in uint8", 256, {0, 256, 256.0f, 256.0}},
    {"2^16 + 300 wraps in both", 65836, {44, 300, 65836.0f, 65836.0}},
    {"2^16 wraps to 0 in uint16", 65536, {0, 0, 65536.0f, 65536.0}},
    {"fraction truncates", 2.75, {2, 2, 2.75f, 2.75}},
    {"negative fraction truncates toward zero", -3.5, {253, 65533, -3.5f, -3.5}},
    {"2^31 - 1 is the widest 32-bit value", 2147483647.0, {255, 65535, 0x1p31f, 2147483647.0}},
    {"2^31 is past 32 bits", 0x1p31, {0, 0, 0x1p31f, 0x1p31}},
    {"2^32 + 44 is past 32 bits", 4294967340.0, {0, 0, 0x1p32f, 4294967340.0}},
    {"float32 rounds down to 2^24", 16777217.0, {1, 1, 0x1p24f, 16777217.0}},
    {"float32 ties to even", 16777219.0, {3, 3, 16777220.0f, 16777219.0}},
    {"NaN", nan, {0, 0, f32_nan, nan}},
    {"infinity", infinity, {0, 0, f32_infinity, infinity}},
    {"past the float32 range", 1e300, {0, 0, f32_infinity, 1e300}},
};

template <class Key>
class pop_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(pop_kernel, all_keys);

TYPED_TEST(pop_kernel, StoresThePopulationWhateverTheHistogramAndNBins) {
    using Image = typename TypeParam::image;
    using Out = typename TypeParam::out;
    // An empty view, so any attempt to read a count would fail.
    const array_view no_counts{};
    for (const auto& row : pop_rows) {
        SCOPED_TRACE(row.what);
        // n_bins of 256, 0 and -4, plus the image type's maximum as the last argument, must all
        // leave the stored population unchanged.
        for (Py_ssize_t n_bins : {Py_ssize_t{256}, Py_ssize_t{0}, Py_ssize_t{-4}}) {
            EXPECT_TRUE(same_bits(value_for<Out>(row.expected),
                                  run_kernel<pop_filter, Image, Out>(no_counts, row.population, n_bins,
                                                                     std::numeric_limits<Image>::max())));
        }
    }
}

}  // namespace
}  // namespace vantrel::basicrank::testing
