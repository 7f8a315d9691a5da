// Which kernel levels this processor and its operating system run: the
// instruction-set features from CPUID, and from XGETBV whether the operating
// system saves the vector registers that the level's code uses.
#include "frame/kernel_levels.h"

#include <cstring>

#if defined(VANTREL_X86_64_LEVELS)
#include <cpuid.h>
#endif

namespace vantrel::basicrank {
namespace {

#if defined(VANTREL_X86_64_LEVELS)

/// One feature bit: CPUID leaf (and sub-leaf 0), register, bit.
struct feature_bit {
    unsigned leaf;
    int reg;  ///< 0 eax, 1 ebx, 2 ecx, 3 edx
    int bit;
};

constexpr int ebx = 1, ecx = 2;

/// x86-64-v2 and v3 beyond the baseline (v3 implies v2).
constexpr feature_bit v3_features[] = {
    {1, ecx, 0},            // SSE3
    {1, ecx, 9},            // SSSE3
    {1, ecx, 12},           // FMA
    {1, ecx, 13},           // CMPXCHG16B
    {1, ecx, 19},           // SSE4.1
    {1, ecx, 20},           // SSE4.2
    {1, ecx, 22},           // MOVBE
    {1, ecx, 23},           // POPCNT
    {1, ecx, 26},           // XSAVE
    {1, ecx, 27},           // OSXSAVE: XGETBV may be used
    {1, ecx, 28},           // AVX
    {1, ecx, 29},           // F16C
    {7, ebx, 3},            // BMI1
    {7, ebx, 5},            // AVX2
    {7, ebx, 8},            // BMI2
    {0x80000001, ecx, 0},   // LAHF/SAHF
    {0x80000001, ecx, 5},   // LZCNT
};

/// x86-64-v4 beyond v3.
constexpr feature_bit v4_features[] = {
    {7, ebx, 16},  // AVX512F
    {7, ebx, 17},  // AVX512DQ
    {7, ebx, 28},  // AVX512CD
    {7, ebx, 30},  // AVX512BW
    {7, ebx, 31},  // AVX512VL
};

/// Register state the operating system must save (XCR0): SSE and AVX for v3,
/// and the AVX-512 mask and upper registers besides for v4.
constexpr uint64_t v3_state = 0x6;
constexpr uint64_t v4_state = 0xE6;

bool has_feature(const feature_bit& feature) noexcept {
    unsigned regs[4] = {};
    const unsigned highest_leaf = __get_cpuid_max(feature.leaf & 0x80000000u, nullptr);
    if (highest_leaf < feature.leaf) return false;
    __cpuid_count(feature.leaf, 0, regs[0], regs[1], regs[2], regs[3]);
    return (regs[feature.reg] >> feature.bit & 1u) != 0;
}

template <size_t N>
bool has_all(const feature_bit (&features)[N]) noexcept {
    for (const feature_bit& feature : features)
        if (!has_feature(feature)) return false;
    return true;
}

/// XCR0; read only once CPUID said that the operating system enabled XGETBV.
uint64_t saved_register_state() noexcept {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return static_cast<uint64_t>(high) << 32 | low;
}

bool runs_v3() noexcept {
    return has_all(v3_features) && (saved_register_state() & v3_state) == v3_state;
}

bool runs_v4() noexcept {
    return runs_v3() && has_all(v4_features) && (saved_register_state() & v4_state) == v4_state;
}

#endif

}  // namespace

bool level_runs_here(const level_table& level) noexcept {
    if (std::strcmp(level.name, "baseline") == 0) return true;
#if defined(VANTREL_X86_64_LEVELS)
    if (std::strcmp(level.name, "v3") == 0) return runs_v3();
    if (std::strcmp(level.name, "v4") == 0) return runs_v4();
#endif
    return false;
}

const level_table& highest_runnable_level() noexcept {
    for (size_t i = built_levels.size(); i-- > 1;)
        if (level_runs_here(*built_levels[i])) return *built_levels[i];
    return *built_levels[0];
}

}  // namespace vantrel::basicrank
