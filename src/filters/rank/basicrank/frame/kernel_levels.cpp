// Which kernel levels this processor and its operating system run: the
// instruction-set features from CPUID, and from XGETBV whether the operating
// system saves the vector registers that the level's code uses.
#include "frame/kernel_levels.h"

#if defined(VANTREL_X86_64_LEVELS)
#include <cpuid.h>
#endif

namespace vantrel::basicrank {
namespace {

/// One feature bit of the processor report.
struct feature_bit {
    uint32_t processor_report::*word;
    int bit;
};

constexpr auto leaf_1 = &processor_report::leaf_1_ecx;
constexpr auto leaf_7 = &processor_report::leaf_7_ebx;
constexpr auto extended = &processor_report::extended_leaf_1_ecx;

/// x86-64-v2 and v3 beyond the baseline (v3 implies v2).
constexpr feature_bit v3_features[] = {
    {leaf_1, 0},     // SSE3
    {leaf_1, 9},     // SSSE3
    {leaf_1, 12},    // FMA
    {leaf_1, 13},    // CMPXCHG16B
    {leaf_1, 19},    // SSE4.1
    {leaf_1, 20},    // SSE4.2
    {leaf_1, 22},    // MOVBE
    {leaf_1, 23},    // POPCNT
    {leaf_1, 26},    // XSAVE
    {leaf_1, 27},    // OSXSAVE: XGETBV may be used
    {leaf_1, 28},    // AVX
    {leaf_1, 29},    // F16C
    {leaf_7, 3},     // BMI1
    {leaf_7, 5},     // AVX2
    {leaf_7, 8},     // BMI2
    {extended, 0},   // LAHF/SAHF
    {extended, 5},   // LZCNT
};

/// x86-64-v4 beyond v3.
constexpr feature_bit v4_features[] = {
    {leaf_7, 16},  // AVX512F
    {leaf_7, 17},  // AVX512DQ
    {leaf_7, 28},  // AVX512CD
    {leaf_7, 30},  // AVX512BW
    {leaf_7, 31},  // AVX512VL
};

/// Register state the operating system must save (XCR0): SSE and AVX for v3,
/// and the AVX-512 mask and upper registers besides for v4.
constexpr uint64_t v3_state = 0x6;
constexpr uint64_t v4_state = 0xE6;

template <size_t N>
bool has_all(const processor_report& report, const feature_bit (&features)[N]) noexcept {
    for (const feature_bit& feature : features)
        if ((report.*feature.word >> feature.bit & 1u) == 0) return false;
    return true;
}

#if defined(VANTREL_X86_64_LEVELS)
/// Register `reg` (0 eax .. 3 edx) of CPUID `leaf`, sub-leaf 0; 0 for a leaf
/// the processor does not have.
uint32_t cpuid_register(unsigned leaf, int reg) noexcept {
    if (__get_cpuid_max(leaf & 0x80000000u, nullptr) < leaf) return 0;
    unsigned regs[4] = {};
    __cpuid_count(leaf, 0, regs[0], regs[1], regs[2], regs[3]);
    return regs[reg];
}
#endif

}  // namespace

processor_report read_processor() noexcept {
    processor_report report{};
#if defined(VANTREL_X86_64_LEVELS)
    report.leaf_1_ecx = cpuid_register(1, 2);
    report.leaf_7_ebx = cpuid_register(7, 1);
    report.extended_leaf_1_ecx = cpuid_register(0x80000001u, 2);
    // XGETBV exists only where the operating system enabled it (OSXSAVE).
    if (report.leaf_1_ecx >> 27 & 1u) {
        uint32_t low = 0, high = 0;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        report.saved_state = static_cast<uint64_t>(high) << 32 | low;
    }
#endif
    return report;
}

size_t runnable_level_count(const processor_report& report) noexcept {
    size_t count = 1;  // the baseline runs everywhere
    if (built_levels.size() > 1 && has_all(report, v3_features) &&
        (report.saved_state & v3_state) == v3_state) {
        count = 2;
        if (built_levels.size() > 2 && has_all(report, v4_features) &&
            (report.saved_state & v4_state) == v4_state)
            count = 3;
    }
    return count;
}

bool level_runs_here(const level_table& level) noexcept {
    const size_t runnable = runnable_level_count(read_processor());
    for (size_t index = 0; index < runnable; ++index)
        if (built_levels[index] == &level) return true;
    return false;
}

const level_table& highest_runnable_level() noexcept {
    return *built_levels[runnable_level_count(read_processor()) - 1];
}

}  // namespace vantrel::basicrank
