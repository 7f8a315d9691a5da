// The median kernel on crafted histograms, for all 8 signature keys, and its
// block scan against the defining float64 scan.
#include "filters/order_mode/median.h"

#include <random>

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

constexpr int64_t two_51 = int64_t{1} << 51;
constexpr int64_t two_60 = int64_t{1} << 60;
constexpr int64_t two_62 = int64_t{1} << 62;
constexpr double infinity = std::numeric_limits<double>::infinity();

const kernel_row median_rows[] = {
    {"odd population", 5, 10, {{1, 2}, {4, 1}, {9, 2}}, all_of(4)},
    {"even population takes the upper middle", 4, 10, {{2, 2}, {5, 2}}, all_of(5)},
    {"single pixel", 1, 8, {{3, 1}}, all_of(3)},
    {"negative population stores an occupied bin", -2, 8, {{3, 1}}, all_of(3)},
    {"fractional population", 2.75, 8, {{1, 1}, {2, 1}, {5, 1}}, all_of(2)},
    {"last bin of the first block", 1, 256, {{31, 1}}, all_of(31)},
    {"first bin of the second block", 3, 256, {{31, 1}, {32, 2}}, all_of(32)},
    {"half reached at a block's end", 4, 256, {{0, 2}, {100, 2}}, all_of(100)},
    {"first bin of a later group of 8", 3, 256, {{7, 1}, {8, 2}}, all_of(8)},
    {"last bin of a group of 8", 5, 256, {{0, 2}, {15, 3}}, all_of(15)},
    {"last bin of a 64-bin block", 2, 256, {{0, 1}, {63, 1}}, all_of(63)},
    {"bin past the last whole block", 1, 40, {{35, 1}}, all_of(35)},
    {"half reached before the partial block", 2, 40, {{10, 1}, {38, 1}}, all_of(38)},
    {"12-bit middle", 6, 4096, {{2047, 3}, {2048, 3}}, all_of(2048)},
    {"exact half of 2^52", 0x1p52, 256, {{0, two_51}, {1, 1}, {2, two_51 - 1}}, all_of(1)},
    {"population past 2^52", 0x1p52 + 2, 256, {{0, two_51}, {1, 1}, {2, two_51 + 1}}, all_of(2)},
    {"huge count", 10, 256, {{0, 4}, {1, two_60}}, all_of(1)},
    {"huge counts that would wrap a block sum", 3, 256,
     {{0, two_62}, {1, two_62}, {2, two_62}, {3, two_62}, {40, 1}}, all_of(0)},
    {"negative count in the first block", 4, 64, {{0, -5}, {10, 3}, {40, 4}, {50, 9}}, all_of(50)},
    {"negative count in a later block", 6, 64, {{3, 2}, {33, -1}, {40, 2}, {45, 2}}, all_of(45)},
    {"counts past n_bins ignored", 4, 4, {{1, 3}, {6, 5}}, all_of(1)},
    {"300 wraps in uint8", 1, 400, {{300, 1}}, {44, 300, 300.0f, 300.0}},
    {"65536 wraps in both", 1, 65537, {{65536, 1}}, {0, 0, 65536.0f, 65536.0}},
    {"half never passed", 4, 8, {{1, 2}}, kept},
    {"half never passed past n_bins", 2, 4, {{1, 1}, {6, 5}}, kept},
    {"no occupied bin", 4, 256, {}, kept},
    {"NaN population", nan, 8, {{1, 5}}, kept},
    {"infinite population", infinity, 8, {{1, 5}}, kept},
    {"n_bins 0", 5, 0, {{0, 5}}, kept},
    {"n_bins negative", 5, -1, {{0, 5}}, kept},
};

template <class Key>
class median_kernel : public ::testing::Test {};
TYPED_TEST_SUITE(median_kernel, all_keys);

TYPED_TEST(median_kernel, StoresTheBinThatPassesHalfThePopulation) {
    expect_rows<median_filter, TypeParam>(median_rows);
}

TYPED_TEST(median_kernel, StoresZeroWithoutReadingWhenPopulationIsZero) {
    expect_guarded<median_filter, typename TypeParam::image, typename TypeParam::out>();
}

/// A random count: mostly 0 or small, now and then huge or negative.
int64_t random_count(std::mt19937_64& random) {
    const uint64_t pick = random() % 100;
    if (pick < 60) return 0;
    if (pick < 95) return static_cast<int64_t>(random() % 50);
    if (pick < 97) return -static_cast<int64_t>(random() % 5);
    if (pick < 99) return static_cast<int64_t>(random() >> (3 + random() % 20));
    return static_cast<int64_t>(uint64_t{1} << 62);
}

/// A random histogram of up to 300 bins, with huge and negative counts now
/// and then, and a population that is whole, fractional, huge or NaN.
struct random_histogram {
    std::vector<int64_t> counts = std::vector<int64_t>(300);
    Py_ssize_t n_bins = 0;
    double population = 0.0;

    void draw(std::mt19937_64& random) {
        n_bins = static_cast<Py_ssize_t>(random() % 300);
        const bool plain = random() % 2 == 0;
        uint64_t total = 0;
        for (auto& count : counts) {
            count = plain ? static_cast<int64_t>(random() % 3 == 0 ? random() % 9 : 0)
                          : random_count(random);
        }
        for (Py_ssize_t bin = 0; bin < n_bins; ++bin) total += static_cast<uint64_t>(counts[bin]);
        population = static_cast<double>(static_cast<int64_t>(total));
        switch (random() % 6) {
            case 0: population += 0.5; break;
            case 1: population = static_cast<double>(random() % 1000) / 8; break;
            case 2: population = static_cast<double>(random() >> (random() % 20)); break;
            case 3: population = random() % 50 == 0 ? nan : population; break;
            default: break;
        }
    }

    /// The bin of the defining float64 scan, or -1.
    int64_t float_scan_bin() const {
        return median_filter::float_scan(counts.data(), 0, n_bins, population * 0.5);
    }
};

/// The block scan gives the bin of the defining float64 scan, on histograms
/// with huge and negative counts and whole, fractional, huge and NaN
/// populations.
TEST(median_block_scan, AgreesWithTheFloatScan) {
    std::mt19937_64 random(20261214);
    random_histogram histogram;
    for (int trial = 0; trial < 20000; ++trial) {
        histogram.draw(random);
        ASSERT_EQ(histogram.float_scan_bin(),
                  median_filter::median_bin(histogram.counts.data(), histogram.n_bins, histogram.population))
            << "trial " << trial << ", population " << histogram.population << ", n_bins "
            << histogram.n_bins;
    }
}

/// Every level's kernel (their block sizes differ) stores the bin of the
/// defining float64 scan, or keeps the pixel when none qualifies, on the same
/// kind of histograms.
TEST(median_block_scan, EveryLevelAgreesWithTheFloatScan) {
    std::mt19937_64 random(20261215);
    random_histogram histogram;
    for (int trial = 0; trial < 20000; ++trial) {
        histogram.draw(random);
        const array_view view{nullptr, reinterpret_cast<char*>(histogram.counts.data()), {}, {}, {}};
        const int64_t bin = histogram.float_scan_bin();
        const double expected = histogram.population == 0.0 ? 0.0
                                : bin < 0                   ? value_for<double>(kept)
                                                            : static_cast<double>(bin);
        ASSERT_TRUE(same_bits(expected, run_kernel<median_filter, uint16_t, double>(
                                            view, histogram.population, histogram.n_bins, 0)))
            << "trial " << trial << ", population " << histogram.population << ", n_bins "
            << histogram.n_bins;
    }
}

}  // namespace
}  // namespace vantrel::basicrank::testing
