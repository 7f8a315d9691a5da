// The population guard, the three output conversions and the histogram
// building blocks that every kernel uses.
#include "frame/kernel_conventions.h"

#include <random>
#include <vector>

#include "kernel_harness.h"

namespace vantrel::basicrank::testing {
namespace {

// int32_min is what truncated_to_int32 returns for anything it cannot represent.
constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int64_t int64_min = std::numeric_limits<int64_t>::min();
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();
constexpr float32_t float32_max = std::numeric_limits<float32_t>::max();
constexpr float32_t float32_infinity = std::numeric_limits<float32_t>::infinity();

// --- Population guard ---

template <class Out>
class population_guard : public ::testing::Test {};
// Runs once for each out type in all_outs.
TYPED_TEST_SUITE(population_guard, all_outs);

TYPED_TEST(population_guard, StoresPositiveZeroForZeroAndNegativeZero) {
    // same_bits tells −0.0 from +0.0, so a float out left holding −0 would fail.
    for (double population : {0.0, -0.0}) {
        // The out starts with a non-zero value, so a store of zero is visible.
        TypeParam out = value_for<TypeParam>(kept);
        EXPECT_TRUE(guard_population(&out, population));
        EXPECT_TRUE(same_bits(TypeParam{0}, out)) << "population " << population;
    }
}

TYPED_TEST(population_guard, PassesNaNAndEveryNonZeroPopulation) {
    // NaN compares unequal to zero, so it passes the guard like any non-zero value, however tiny;
    // the out must stay unchanged.
    for (double population : {nan, 1.0, -1.0, 1e-300}) {
        TypeParam out = value_for<TypeParam>(kept);
        EXPECT_FALSE(guard_population(&out, population));
        EXPECT_TRUE(same_bits(value_for<TypeParam>(kept), out)) << "population " << population;
    }
}

// --- float64 results ---

struct truncation_row {
    double x;
    int32_t truncated;
};

// In range, the value is truncated toward zero; values out of range, both infinities and NaN all
// give int32_min.
TEST(truncated_to_int32, TruncatesTowardZeroAndMapsTheRestToInt32Min) {
    const truncation_row rows[] = {
        {300.7, 300},
        {-1.5, -1},
        {-0.0, 0},
        {2147483647.9, 2147483647},
        {-2147483648.9, int32_min},  // truncates to int32_min itself
        {2147483648.0, int32_min},
        {-2147483649.0, int32_min},
        {1e300, int32_min},
        {-1e300, int32_min},
        {std::numeric_limits<double>::infinity(), int32_min},
        {-std::numeric_limits<double>::infinity(), int32_min},
        {nan, int32_min},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.truncated, truncated_to_int32(row.x)) << "x = " << row.x;
    }
}

struct real_row {
    double x;
    uint8_t u8;
    uint16_t u16;
    float32_t f32;  // float64 outs hold x itself
};

template <class Out>
void expect_real_results(const real_row& row) {
    // The expected value per out type, in the order uint8, uint16, float32, float64.
    const stored_values expected{row.u8, row.u16, row.f32, row.x};
    EXPECT_TRUE(same_bits(value_for<Out>(expected), real_result<Out>(row.x)))
        << type_name<Out> << " of " << row.x;
}

// Integer outs truncate to int32 and keep the low bits: 70000.25 becomes 70000, which is 112 mod
// 256 and 4464 mod 65536. Out-of-range values become int32_min, whose low 16 bits are 0. Float32
// outs round to nearest, with ties to even.
TEST(real_result, TruncatesToInt32ForIntegerOutsAndRoundsToNearestForFloat32) {
    const real_row rows[] = {
        {300.7, 44, 300, 300.7f},
        {-1.5, 255, 65535, -1.5f},
        {255.9, 255, 255, 255.9f},
        {65536.5, 0, 0, 65536.5f},
        {70000.25, 112, 4464, 70000.25f},
        {-0.0, 0, 0, -0.0f},
        {2147483647.9, 255, 65535, 2147483648.0f},
        {2147483648.0, 0, 0, 2147483648.0f},
        {4294967301.0, 0, 0, 4294967296.0f},  // a 64-bit truncation would keep 5
        {-2147483649.0, 0, 0, -2147483648.0f},
        {nan, 0, 0, std::numeric_limits<float32_t>::quiet_NaN()},
        {16777217.0, 1, 1, 16777216.0f},  // tie: to even
        {16777219.0, 3, 3, 16777220.0f},  // tie: to even
        {1e-50, 0, 0, 0.0f},
        {0x1.fffffefp127, 0, 0, float32_max},  // past the largest float32, below the tie
        {0x1.ffffffp127, 0, 0, float32_infinity},  // the tie rounds to even: infinity
        {-0x1.ffffffp127, 0, 0, -float32_infinity},
        {1e300, 0, 0, float32_infinity},
    };
    // Every row is checked for all four out types.
    for (const auto& row : rows) {
        expect_real_results<uint8_t>(row);
        expect_real_results<uint16_t>(row);
        expect_real_results<float32_t>(row);
        expect_real_results<float64_t>(row);
    }
}

// --- integer results ---

struct integer_row {
    int64_t n;
    stored_values expected;
};

template <class Out>
void expect_integer_results(const integer_row& row) {
    EXPECT_TRUE(same_bits(value_for<Out>(row.expected), integer_result<Out>(row.n)))
        << type_name<Out> << " of " << row.n;
}

// Integer outs keep the low bits of n, so 256 gives 0 in uint8. Float outs convert once from
// int64; the commented row shows that a two-step conversion would round differently.
TEST(integer_result, KeepsLowBitsForIntegerOutsAndRoundsOnceForFloats) {
    const integer_row rows[] = {
        {255, all_of(255)},
        {256, {0, 256, 256.0f, 256.0}},
        {65536, {0, 0, 65536.0f, 65536.0}},
        {-1, {255, 65535, -1.0f, -1.0}},
        {16777217, {1, 1, 16777216.0f, 16777217.0}},
        {16777219, {3, 3, 16777220.0f, 16777219.0}},
        {4294836225, {1, 1, 4294836224.0f, 4294836225.0}},
        {(int64_t{1} << 53) + 1, {1, 1, 0x1p53f, 0x1p53}},
        // 2^60 + 2^36 + 1: just above a float32 tie, so it rounds up; a
        // detour through float64 lands on the tie and rounds down to 2^60.
        {(int64_t{1} << 60) + (int64_t{1} << 36) + 1, {1, 1, 0x1.000002p60f, 0x1.000001p60}},
        {int64_min, {0, 0, -0x1p63f, -0x1p63}},
        {int64_max, {255, 65535, 0x1p63f, 0x1p63}},
    };
    for (const auto& row : rows) {
        expect_integer_results<uint8_t>(row);
        expect_integer_results<uint16_t>(row);
        expect_integer_results<float32_t>(row);
        expect_integer_results<float64_t>(row);
    }
}

// --- truth values ---

template <class Out>
class truth_result_test : public ::testing::Test {};
TYPED_TEST_SUITE(truth_result_test, all_outs);

// The bits must match exactly: 1 or 0 in every out type, including +0.0 for floats.
TYPED_TEST(truth_result_test, IsExactlyOneOrZero) {
    EXPECT_TRUE(same_bits(value_for<TypeParam>(all_of(1)), truth_result<TypeParam>(true)));
    EXPECT_TRUE(same_bits(value_for<TypeParam>(all_of(0)), truth_result<TypeParam>(false)));
}

// --- building blocks ---

struct scan_row {
    const char* what;
    Py_ssize_t n_bins;
    histogram_buffer::occupied_bins occupied;
    // −1 when no bin below n_bins is occupied.
    int64_t lowest_occupied;
    int64_t highest_occupied;
    // Σ bin · count, wrapping modulo 2^64.
    int64_t bin_sum;
};

// Worked sums: 2·3 + 5·1 = 11; 2·int64_max = 2^64 − 2, which wraps to −2; (1 + 3)·int64_min =
// −2^65, which wraps to 0; 50·int64_max wraps to −50. Bin 0 adds nothing to the sum but still
// counts as occupied.
TEST(building_blocks, ScanAndSumTheBinsBelowNBins) {
    const scan_row rows[] = {
        {"no occupied bin", 4, {}, -1, -1, 0},
        {"only bin 0", 4, {{0, 5}}, 0, 0, 0},
        {"two occupied bins", 8, {{2, 3}, {5, 1}}, 2, 5, 11},
        {"a negative count occupies its bin", 3, {{1, -1}, {2, 4}}, 1, 2, 7},
        {"bins at n_bins and above are ignored", 3, {{1, 2}, {3, 6}, {4, 1}}, 1, 1, 2},
        {"only bins above n_bins", 3, {{3, 6}}, -1, -1, 0},
        {"n_bins 0", 0, {{0, 4}, {1, 1}}, -1, -1, 0},
        {"n_bins negative", -3, {{0, 4}, {1, 1}}, -1, -1, 0},
        {"bin_sum wraps past the top", 3, {{2, int64_max}}, 2, 2, -2},
        {"bin_sum wraps to 0", 4, {{1, int64_min}, {3, int64_min}}, 1, 3, 0},
        {"whole groups of 16 and a tail", 40, {{0, 9}, {15, 1}, {16, 2}, {31, 1}, {39, 3}}, 0, 39, 195},
        {"bin_sum wraps across groups", 40, {{17, int64_max}, {33, int64_max}}, 17, 33, -50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const histogram_buffer histogram(row.n_bins, row.occupied);
        const int64_t* counts = histogram.counts();
        // Every level this processor runs must give the same three answers.
        for (const level_table* level : runnable_levels()) {
            SCOPED_TRACE(level->name);
            EXPECT_EQ(row.lowest_occupied, level->lowest_occupied(counts, row.n_bins));
            EXPECT_EQ(row.highest_occupied, level->highest_occupied(counts, row.n_bins));
            EXPECT_EQ(row.bin_sum, level->bin_sum(counts, row.n_bins));
        }
        // The level-independent lowest_bin and highest_bin clamp −1 to 0, so an empty histogram
        // and one with only bin 0 both give 0.
        EXPECT_EQ(std::max<int64_t>(row.lowest_occupied, 0), lowest_bin(counts, row.n_bins));
        EXPECT_EQ(std::max<int64_t>(row.highest_occupied, 0), highest_bin(counts, row.n_bins));
        EXPECT_EQ(row.bin_sum, bin_sum(counts, row.n_bins));
    }
}

/// A histogram of n_bins counts and one more past the end: dense with counts
/// of every size, or, past `whole_sum_bins`, a few occupied bins among empty
/// ones (the occupied range then bounds the sum).
std::vector<int64_t> random_counts(std::mt19937_64& random, Py_ssize_t n_bins) {
    // The extra count past n_bins is left out of the in-order sum, so a bin_sum that read it would
    // fail.
    std::vector<int64_t> counts(static_cast<size_t>(n_bins) + 1);
    const auto random_count = [&] {
        // Shifts by 0, 20, 40 or 60 bits, giving counts from full 64-bit values, which may be
        // negative, down to 4 bits.
        return static_cast<int64_t>(random() >> (static_cast<int>(random() % 4) * 20));
    };
    if (n_bins <= whole_sum_bins) {
        for (int64_t& count : counts) count = random_count();
    } else {
        // Six random positions, which may repeat and may include the extra slot past the end.
        for (int i = 0; i < 6; ++i) counts[random() % counts.size()] = random_count();
    }
    return counts;
}

/// bin_sum adds its terms in another order than bin by bin and may skip
/// empty bins: on random histograms it must equal the in-order sum.
TEST(building_blocks, BinSumEqualsTheSumTakenBinByBin) {
    // A fixed seed makes any failure repeat.
    std::mt19937_64 random(20261214);
    std::vector<Py_ssize_t> sizes;
    for (Py_ssize_t n_bins = 0; n_bins <= 100; ++n_bins) sizes.push_back(n_bins);
    // The 19 sizes around whole_sum_bins cover both sides of it; 1000 and 4096 are repeated with
    // fresh counts each time.
    for (Py_ssize_t n_bins = whole_sum_bins - 9; n_bins <= whole_sum_bins + 9; ++n_bins)
        sizes.push_back(n_bins);
    for (int repeat = 0; repeat < 20; ++repeat) sizes.insert(sizes.end(), {1000, 4096});
    for (Py_ssize_t n_bins : sizes) {
        const std::vector<int64_t> counts = random_counts(random, n_bins);
        // Unsigned arithmetic makes the wrap defined; cast back, it compares with bin_sum's
        // wrapped result.
        uint64_t in_order = 0;
        for (Py_ssize_t bin = 0; bin < n_bins; ++bin) {
            const auto count = static_cast<uint64_t>(counts[static_cast<size_t>(bin)]);
            in_order += static_cast<uint64_t>(bin) * count;
        }
        EXPECT_EQ(static_cast<int64_t>(in_order), bin_sum(counts.data(), n_bins))
            << "n_bins " << n_bins;
    }
}

TEST(building_blocks, ReadNoCountWhenNBinsIsNotPositive) {
    // No count is read, so null counts are fine, down to the smallest Py_ssize_t.
    for (Py_ssize_t n_bins : {Py_ssize_t{0}, Py_ssize_t{-1}, std::numeric_limits<Py_ssize_t>::min()}) {
        EXPECT_EQ(0, lowest_bin(nullptr, n_bins));
        EXPECT_EQ(0, highest_bin(nullptr, n_bins));
        EXPECT_EQ(0, bin_sum(nullptr, n_bins));
        // The mean must be +0.0, bit for bit.
        EXPECT_TRUE(same_bits(0.0, local_mean(nullptr, n_bins, 3.0)));
    }
}

TEST(building_blocks, LocalMeanDividesTheBinSumByPopulation) {
    const histogram_buffer histogram(8, {{2, 3}, {5, 1}});
    // The bin sum is 2·3 + 5·1 = 11, and 11 / 4 = 2.75; the population is not checked, so −2 gives
    // −5.5 and NaN gives NaN.
    EXPECT_EQ(2.75, local_mean(histogram.counts(), 8, 4.0));
    EXPECT_EQ(-5.5, local_mean(histogram.counts(), 8, -2.0));
    EXPECT_TRUE(std::isnan(local_mean(histogram.counts(), 8, nan)));
}

}  // namespace
}  // namespace vantrel::basicrank::testing
