// The block scans for the lowest and highest occupied bin against a
// bin-by-bin search, for every position of the occupied bins relative to the
// block edges, in every kernel level that this processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/kernel_levels.h"

namespace vantrel::basicrank::testing {
namespace {

// Both fields are -1 when no bin below n_bins is occupied.
struct expected_bins {
    int64_t lowest;
    int64_t highest;
};

expected_bins search(const std::vector<int64_t>& counts, Py_ssize_t n_bins) {
    // A negative n_bins is clamped to 0, so it searches nothing and returns -1, -1.
    const auto end = counts.begin() + std::max<Py_ssize_t>(n_bins, 0);
    const auto occupied = [](int64_t count) { return count != 0; };
    const auto first = std::find_if(counts.begin(), end, occupied);
    if (first == end) return {-1, -1};
    // Searching backward from end, rend - last - 1 turns the reverse position into a forward
    // index. For counts {0, 2, 0}, last stands on index 1: rend - last is 2, minus 1 gives 1.
    const auto last = std::find_if(std::make_reverse_iterator(end), counts.rend(), occupied);
    return {first - counts.begin(), counts.rend() - last - 1};
}

class HistogramScan : public ::testing::TestWithParam<const level_table*> {};

TEST_P(HistogramScan, FindsTheOccupiedEndsWhereverTheyStand) {
    const level_table& scans = *GetParam();
    if (!level_runs_here(scans)) GTEST_SKIP() << "this processor cannot run level " << scans.name;
    for (Py_ssize_t n_bins = 0; n_bins <= 160; ++n_bins) {
        for (Py_ssize_t low = 0; low <= n_bins; ++low) {
            // n_bins - 1 can fall below low, and low can equal n_bins; either way fewer bins are
            // filled, down to none at all.
            for (Py_ssize_t high : {low, low + 1, low + 33, n_bins - 1}) {
                // Counts past n_bins are occupied: the scans must not see them.
                std::vector<int64_t> counts(static_cast<size_t>(n_bins) + 40, 0);
                std::fill(counts.begin() + n_bins, counts.end(), 5);
                // A negative count counts as occupied, since only zero marks an empty bin.
                if (low < n_bins) counts[static_cast<size_t>(low)] = -1;
                // When high equals low, this overwrites the -1, leaving a single occupied bin.
                if (high >= low && high < n_bins) counts[static_cast<size_t>(high)] = 2;
                const expected_bins expected = search(counts, n_bins);
                ASSERT_EQ(scans.lowest_occupied(counts.data(), n_bins), expected.lowest)
                    << "n_bins " << n_bins << " low " << low << " high " << high;
                ASSERT_EQ(scans.highest_occupied(counts.data(), n_bins), expected.highest)
                    << "n_bins " << n_bins << " low " << low << " high " << high;
            }
        }
    }
}

TEST_P(HistogramScan, ReadsNothingWithoutBins) {
    const level_table& scans = *GetParam();
    if (!level_runs_here(scans)) GTEST_SKIP() << "this processor cannot run level " << scans.name;
    // With nullptr counts, any read would crash; PY_SSIZE_T_MIN checks that no size arithmetic on
    // a negative n_bins leads to a read.
    for (Py_ssize_t n_bins : {Py_ssize_t{0}, Py_ssize_t{-1}, PY_SSIZE_T_MIN}) {
        EXPECT_EQ(scans.lowest_occupied(nullptr, n_bins), -1);
        EXPECT_EQ(scans.highest_occupied(nullptr, n_bins), -1);
    }
}

std::string level_name(const ::testing::TestParamInfo<const level_table*>& info) {
    return info.param->name;
}

// Every built level gets a test named after it; levels this processor cannot run are skipped
// inside the test.
INSTANTIATE_TEST_SUITE_P(EveryLevel, HistogramScan, ::testing::ValuesIn(built_levels), level_name);

}  // namespace
}  // namespace vantrel::basicrank::testing
