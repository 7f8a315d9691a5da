// Finding the lowest and the highest occupied bin of a local histogram.
//
// On 16-bit images a histogram has thousands of bins, and reading the empty
// ones dominates the range kernels. The compiler does not vectorise a loop
// that leaves at the first occupied bin, so empty runs are skipped a block at
// a time: 8 bins per test, and 128 where the level has AVX-512, whose
// occupied bin is then found through a mask of a half block's occupied bins
// (bin by bin otherwise, and in a last partial block). No count at n_bins or
// above is read. Measured with the engine benchmark's scans: the 8-bin
// blocks beat the plain loop up to 2.5 times on data with long empty runs;
// AVX-512 blocks beat them again up to 2 times at 4096 bins; AVX2 blocks of
// 64 bins lost to the 8-bin ones on every data set, so v3 uses these.
#pragma once

#include <Python.h>

#include <cstdint>

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

#include "frame/kernel_namespace.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

// The scan helpers are forced inline into the kernel: the block loops are short,
// and a call per block costs what the blocks save.
namespace scan_detail {

inline constexpr Py_ssize_t narrow_block = 8;

[[gnu::always_inline]] inline bool narrow_block_empty(const int64_t* first) noexcept {
    int64_t any = 0;
    for (Py_ssize_t i = 0; i < narrow_block; ++i) any |= first[i];
    return any == 0;
}

/// The lowest occupied bin from `bin` on, or -1.
[[gnu::always_inline]] inline int64_t lowest_from(const int64_t* counts, Py_ssize_t bin, Py_ssize_t n_bins) noexcept {
    while (n_bins - bin >= narrow_block && narrow_block_empty(counts + bin)) bin += narrow_block;
    for (; bin < n_bins; ++bin) {
        if (counts[bin] != 0) return bin;
    }
    return -1;
}

/// The highest occupied bin below `above`, or -1. Counts down from `above`:
/// n_bins - 1 would overflow at the lowest n_bins.
[[gnu::always_inline]] inline int64_t highest_below(const int64_t* counts, Py_ssize_t above) noexcept {
    while (above >= narrow_block && narrow_block_empty(counts + above - narrow_block))
        above -= narrow_block;
    for (; above > 0; --above) {
        if (counts[above - 1] != 0) return above - 1;
    }
    return -1;
}

#if defined(__AVX512F__)

/// ORs `Count` vectors pairwise into the first, so that the dependency chain
/// stays short.
template <class Vector, int Count>
[[gnu::always_inline]] inline void or_tree(Vector (&lanes)[Count]) noexcept {
    for (int width = Count / 2; width >= 1; width /= 2)
        for (int i = 0; i < width; ++i) lanes[i] |= lanes[i + width];
}

/// `empty` tests a skip block of `skip_bins` counts at once, `occupied` gives
/// the mask of the occupied bins of half a skip block (64 bins, one bit each).
struct vector_lanes {
    static constexpr Py_ssize_t skip_bins = 128;

    [[gnu::always_inline]] static bool empty(const int64_t* first) noexcept {
        __m512i lanes[skip_bins / 8];
        for (int i = 0; i < skip_bins / 8; ++i) lanes[i] = _mm512_loadu_si512(first + 8 * i);
        or_tree(lanes);
        return _mm512_test_epi64_mask(lanes[0], lanes[0]) == 0;
    }

    [[gnu::always_inline]] static uint64_t occupied(const int64_t* first) noexcept {
        uint64_t occupied = 0;
        for (int i = 0; i < skip_bins / 16; ++i) {
            const __m512i lanes = _mm512_loadu_si512(first + 8 * i);
            occupied |= static_cast<uint64_t>(_mm512_test_epi64_mask(lanes, lanes)) << (8 * i);
        }
        return occupied;
    }
};

inline constexpr Py_ssize_t mask_bins = vector_lanes::skip_bins / 2;

[[gnu::always_inline]] inline int64_t lowest(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    Py_ssize_t bin = 0;
    while (n_bins - bin >= vector_lanes::skip_bins && vector_lanes::empty(counts + bin))
        bin += vector_lanes::skip_bins;
    for (; n_bins - bin >= mask_bins; bin += mask_bins) {
        if (const uint64_t occupied = vector_lanes::occupied(counts + bin))
            return bin + __builtin_ctzll(occupied);
    }
    return lowest_from(counts, bin, n_bins);
}

[[gnu::always_inline]] inline int64_t highest(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    Py_ssize_t above = n_bins;
    while (above >= vector_lanes::skip_bins && vector_lanes::empty(counts + above - vector_lanes::skip_bins))
        above -= vector_lanes::skip_bins;
    for (; above >= mask_bins; above -= mask_bins) {
        // Bit mask_bins - 1 of the mask is the block's top bin.
        if (const uint64_t occupied = vector_lanes::occupied(counts + above - mask_bins))
            return above - 1 - (__builtin_clzll(occupied) - (64 - mask_bins));
    }
    return highest_below(counts, above);
}

#else

[[gnu::always_inline]] inline int64_t lowest(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return lowest_from(counts, 0, n_bins);
}

[[gnu::always_inline]] inline int64_t highest(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return highest_below(counts, n_bins);
}

#endif

}  // namespace scan_detail

/// The lowest bin below n_bins whose count is not 0 (a negative count
/// occupies its bin), or -1 when none is; reads no count at n_bins or above.
inline int64_t lowest_occupied(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return scan_detail::lowest(counts, n_bins);
}

/// The highest bin below n_bins whose count is not 0, or -1 when none is.
inline int64_t highest_occupied(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return scan_detail::highest(counts, n_bins);
}

VANTREL_KERNEL_NAMESPACE_END
