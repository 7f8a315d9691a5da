// The highest kernel level a processor runs, from what CPUID and XGETBV
// report: every feature of the level, and the operating system saving the
// registers that the level's code uses.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/kernel_levels.h"

namespace vantrel::basicrank::testing {
namespace {

// Mask with only bit n set in a 32-bit register word, used to build the feature words below.
constexpr uint32_t bit(int n) { return uint32_t{1} << n; }

// Every v3 feature: leaf 1 ECX, leaf 7 EBX, extended leaf 1 ECX.
constexpr uint32_t v3_leaf_1 = bit(0) | bit(9) | bit(12) | bit(13) | bit(19) | bit(20) | bit(22) |
                               bit(23) | bit(26) | bit(27) | bit(28) | bit(29);
// Each row that drops one feature clears one bit from these words; the FMA row, for example, masks
// bit 12 out of v3_leaf_1.
constexpr uint32_t v3_leaf_7 = bit(3) | bit(5) | bit(8);
constexpr uint32_t v3_extended = bit(0) | bit(5);
// The v4 leaf-7 word keeps every v3 bit, so a v4 report also carries every v3 feature.
constexpr uint32_t v4_leaf_7 = v3_leaf_7 | bit(16) | bit(17) | bit(28) | bit(30) | bit(31);

constexpr uint64_t sse_avx_state = 0x7;       // x87, SSE, AVX
// The opmask row clears 0x20 alone, which leaves 0xC7 and drops that row's count from 3 to 2.
constexpr uint64_t avx512_state = 0xE7;       // and opmask, ZMM upper halves, ZMM16-31

// One table row: the report given to runnable_level_count, and the count expected when every level
// is built.
struct detection_case {
    const char* label;
    processor_report report;
    size_t levels;
};

// gtest prints a parameter through PrintTo, so a failing row shows its label in place of raw
// bytes.
void PrintTo(const detection_case& c, std::ostream* os) { *os << c.label; }

// Feature bits count only with the matching saved state: the v4 rows with AVX-only state stop at
// 2, and a report of all zeros still counts 1, the lowest level.
const detection_case detection_cases[] = {
    {"v4 processor, operating system saves AVX-512", {v3_leaf_1, v4_leaf_7, v3_extended, avx512_state}, 3},
    {"v4 processor, operating system saves AVX only", {v3_leaf_1, v4_leaf_7, v3_extended, sse_avx_state}, 2},
    {"v4 processor, no opmask state", {v3_leaf_1, v4_leaf_7, v3_extended, avx512_state & ~uint64_t{0x20}}, 2},
    {"v4 processor, no AVX state", {v3_leaf_1, v4_leaf_7, v3_extended, 0x3}, 1},
    {"v4 processor without AVX512VL", {v3_leaf_1, v4_leaf_7 & ~bit(31), v3_extended, avx512_state}, 2},
    {"v3 processor", {v3_leaf_1, v3_leaf_7, v3_extended, avx512_state}, 2},
    {"v3 processor without FMA", {v3_leaf_1 & ~bit(12), v3_leaf_7, v3_extended, sse_avx_state}, 1},
    {"v3 processor without LZCNT", {v3_leaf_1, v3_leaf_7, v3_extended & ~bit(5), sse_avx_state}, 1},
    {"AVX-512 features without AVX2", {v3_leaf_1, v4_leaf_7 & ~bit(5), v3_extended, avx512_state}, 1},
    {"nothing reported", {0, 0, 0, 0}, 1},
};

class level_detection : public ::testing::TestWithParam<detection_case> {};

TEST_P(level_detection, CountsTheLevelsTheProcessorRuns) {
    // A build with fewer levels caps the count, hence the min: a row expecting 3 on a two-level
    // build expects 2.
    const size_t built = built_levels.size();
    EXPECT_EQ(runnable_level_count(GetParam().report), std::min(GetParam().levels, built));
}

// gtest test names allow only letters, digits and underscores, so rows are named by index and not
// by their labels, which contain spaces.
INSTANTIATE_TEST_SUITE_P(table, level_detection, ::testing::ValuesIn(detection_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Checks the real processor: built_levels is ordered lowest first, and a level must run here just
// when its index is below the runnable count.
TEST(level_detection_here, AgreesWithTheLevelsThatRunHere) {
    const size_t runnable = runnable_level_count(read_processor());
    // Every processor runs the lowest level, so the count is at least 1.
    ASSERT_GE(runnable, 1u);
    for (size_t index = 0; index < built_levels.size(); ++index)
        EXPECT_EQ(level_runs_here(*built_levels[index]), index < runnable) << built_levels[index]->name;
    // The highest runnable level must be the very object held at built_levels[runnable - 1].
    EXPECT_EQ(&highest_runnable_level(), built_levels[runnable - 1]);
}

}  // namespace
}  // namespace vantrel::basicrank::testing
