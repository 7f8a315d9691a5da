// The mean kernel on crafted histograms, for all 8 signature keys.
#include "filters/mean/mean.h"

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// Two int64_max counts in bin 2 make the sum wrap to -2, which the integer outs store as 254 and
// 65534.
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();
// 1 divided by the tiny population 1e-320 overflows to this infinity.
constexpr double infinity = std::numeric_limits<double>::infinity();

// In real(q, a, b), q is the float quotient and a and b are the uint8 and uint16 results. The sum
// runs over bins below n_bins and is divided by the given population. For example, 2×1 + 3×2 = 8,
// and 8 over 3 is 2.67, stored as 2. In the 12-bit row, 17 + 3×4095 = 12302, and 12302 over 4 is
// 3075.5, giving 3075 in uint16 and 3075 mod 256 = 3 in uint8. -1.5 truncates to -1, stored as 255
// and 65535.
const kernel_row mean_rows[] = {
    {"truncates, does not round", 3, 4, {{2, 1}, {3, 2}}, real(8.0 / 3.0, 2, 2)},
    {"population other than the sum of counts", 4, 16, {{10, 1}}, real(2.5, 2, 2)},
    {"NaN population is not guarded", nan, 4, {{1, 1}}, real(nan, 0, 0)},
    {"n_bins 0", 3, 0, {{1, 3}}, all_of(0)},
    {"n_bins negative", 3, -2, {{1, 3}}, all_of(0)},
    {"n_bins 0, negative population gives -0.0", -3, 0, {{1, 3}}, real(-0.0, 0, 0)},
    {"counts past n_bins ignored", 2, 4, {{3, 2}, {5, 7}}, all_of(3)},
    {"300 wraps in uint8", 5, 400, {{300, 5}}, real(300.0, 44, 300)},
    {"1000 wraps in uint8", 2, 1001, {{1000, 2}}, real(1000.0, 232, 1000)},
    {"2^16 + 4 wraps in uint16", 1, 65541, {{65540, 1}}, real(65540.0, 4, 4)},
    {"negative quotient", -2, 4, {{3, 1}}, real(-1.5, 255, 65535)},
    {"negative quotient truncates toward zero", -2, 4, {{1, 1}}, real(-0.5, 0, 0)},
    {"2^31 leaves the int32 range", 1, 2, {{1, int64_t{1} << 31}}, real(0x1p31, 0, 0)},
    {"infinite quotient", 1e-320, 2, {{1, 1}}, real(infinity, 0, 0)},
    {"sum past 2^53 rounds to nearest even", 1, 2, {{1, (int64_t{1} << 53) + 1}},
     real(0x1p53, 0, 0)},
    {"sum wraps", 1, 3, {{2, int64_max}}, real(-2.0, 254, 65534)},
    {"full 8-bit range", 5, 256, {{0, 1}, {15, 1}, {16, 1}, {255, 2}}, real(108.2, 108, 108)},
    {"12-bit values", 4, 4096, {{17, 1}, {4095, 3}}, real(3075.5, 3, 3075)},
};

template <class Key>
class mean_kernel : public ::testing::Test {};
// Runs every mean test once for each of the signature keys in all_keys.
TYPED_TEST_SUITE(mean_kernel, all_keys);

TYPED_TEST(mean_kernel, StoresBinSumOverPopulation) {
    expect_rows<mean_filter, TypeParam>(mean_rows);
}

TYPED_TEST(mean_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<mean_filter, typename TypeParam::image, typename TypeParam::out>();
}

}  // namespace
}  // namespace vantrel::basicrank::testing
