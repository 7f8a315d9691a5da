// The scans for the lowest and the highest occupied bin. On 16-bit images a
// histogram has thousands of bins, and reading the empty ones dominates the
// range kernels: empty runs are skipped a block at a time, 128 bins per test
// where the processor has AVX-512, 64 with AVX2, 8 otherwise; the occupied
// bin is then found through a mask of a half block's occupied bins (bin by
// bin in the portable scans and in a last partial block). No count at n_bins
// or above is read.
#include "frame/histogram_scan.h"

#include <immintrin.h>

namespace vantrel::basicrank {
namespace {

constexpr Py_ssize_t narrow_block = 8;

[[gnu::always_inline]] inline bool narrow_block_empty(const int64_t* first) noexcept {
    int64_t any = 0;
    for (Py_ssize_t i = 0; i < narrow_block; ++i) any |= first[i];
    return any == 0;
}

/// The lowest occupied bin from `bin` on, or -1.
[[gnu::always_inline]] inline int64_t lowest_from(const int64_t* counts, Py_ssize_t bin,
                                                  Py_ssize_t n_bins) noexcept {
    while (n_bins - bin >= narrow_block && narrow_block_empty(counts + bin)) bin += narrow_block;
    for (; bin < n_bins; ++bin) {
        if (counts[bin] != 0) return bin;
    }
    return -1;
}

/// The highest occupied bin below `above`, or -1. Counts down from `above`:
/// n_bins - 1 would overflow at the lowest n_bins.
[[gnu::always_inline]] inline int64_t highest_below(const int64_t* counts,
                                                    Py_ssize_t above) noexcept {
    while (above >= narrow_block && narrow_block_empty(counts + above - narrow_block))
        above -= narrow_block;
    for (; above > 0; --above) {
        if (counts[above - 1] != 0) return above - 1;
    }
    return -1;
}

int64_t lowest_portable(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return lowest_from(counts, 0, n_bins);
}

int64_t highest_portable(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return highest_below(counts, n_bins);
}

/// The vector scans: `Lanes::empty` tests a skip block of `Lanes::skip_bins`
/// counts at once, `Lanes::occupied` gives the mask of the occupied bins of
/// half a skip block (32 or 64 bins, one bit each).
template <class Lanes>
[[gnu::always_inline]] inline int64_t lowest_vectorised(const int64_t* counts,
                                                        Py_ssize_t n_bins) noexcept {
    constexpr Py_ssize_t mask_bins = Lanes::skip_bins / 2;
    Py_ssize_t bin = 0;
    while (n_bins - bin >= Lanes::skip_bins && Lanes::empty(counts + bin)) bin += Lanes::skip_bins;
    for (; n_bins - bin >= mask_bins; bin += mask_bins) {
        if (const uint64_t occupied = Lanes::occupied(counts + bin)) return bin + __builtin_ctzll(occupied);
    }
    return lowest_from(counts, bin, n_bins);
}

template <class Lanes>
[[gnu::always_inline]] inline int64_t highest_vectorised(const int64_t* counts,
                                                         Py_ssize_t n_bins) noexcept {
    constexpr Py_ssize_t mask_bins = Lanes::skip_bins / 2;
    Py_ssize_t above = n_bins;
    while (above >= Lanes::skip_bins && Lanes::empty(counts + above - Lanes::skip_bins))
        above -= Lanes::skip_bins;
    for (; above >= mask_bins; above -= mask_bins) {
        // Bit mask_bins - 1 of the mask is the block's top bin.
        if (const uint64_t occupied = Lanes::occupied(counts + above - mask_bins))
            return above - 1 - (__builtin_clzll(occupied) - (64 - mask_bins));
    }
    return highest_below(counts, above);
}

/// ORs `Count` vectors pairwise into the first, so that the dependency chain
/// stays short.
template <class Vector, int Count>
[[gnu::always_inline]] inline void or_tree(Vector (&lanes)[Count]) noexcept {
    for (int width = Count / 2; width >= 1; width /= 2)
        for (int i = 0; i < width; ++i) lanes[i] |= lanes[i + width];
}

struct avx2_lanes {
    static constexpr Py_ssize_t skip_bins = 64;

    [[gnu::target("avx2")]] static bool empty(const int64_t* first) noexcept {
        __m256i lanes[skip_bins / 4];
        for (int i = 0; i < skip_bins / 4; ++i)
            lanes[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 4 * i));
        or_tree(lanes);
        return _mm256_testz_si256(lanes[0], lanes[0]) != 0;
    }

    /// Bit i set when bin i of the 32 from `first` is occupied.
    [[gnu::target("avx2")]] static uint64_t occupied(const int64_t* first) noexcept {
        uint64_t occupied = 0;
        for (int i = 0; i < skip_bins / 8; ++i) {
            const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 4 * i));
            const __m256i empty = _mm256_cmpeq_epi64(lanes, _mm256_setzero_si256());
            const auto empty_bits = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(empty)));
            occupied |= static_cast<uint64_t>(~empty_bits & 0xFu) << (4 * i);
        }
        return occupied;
    }
};

struct avx512_lanes {
    static constexpr Py_ssize_t skip_bins = 128;

    [[gnu::target("avx512f")]] static bool empty(const int64_t* first) noexcept {
        __m512i lanes[skip_bins / 8];
        for (int i = 0; i < skip_bins / 8; ++i) lanes[i] = _mm512_loadu_si512(first + 8 * i);
        or_tree(lanes);
        return _mm512_test_epi64_mask(lanes[0], lanes[0]) == 0;
    }

    /// Bit i set when bin i of the 64 from `first` is occupied.
    [[gnu::target("avx512f")]] static uint64_t occupied(const int64_t* first) noexcept {
        uint64_t occupied = 0;
        for (int i = 0; i < skip_bins / 16; ++i) {
            const __m512i lanes = _mm512_loadu_si512(first + 8 * i);
            occupied |= static_cast<uint64_t>(_mm512_test_epi64_mask(lanes, lanes)) << (8 * i);
        }
        return occupied;
    }
};

[[gnu::target("avx2"), gnu::flatten]] int64_t lowest_avx2(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return lowest_vectorised<avx2_lanes>(counts, n_bins);
}

[[gnu::target("avx2"), gnu::flatten]] int64_t highest_avx2(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return highest_vectorised<avx2_lanes>(counts, n_bins);
}

[[gnu::target("avx512f"), gnu::flatten]] int64_t lowest_avx512(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return lowest_vectorised<avx512_lanes>(counts, n_bins);
}

[[gnu::target("avx512f"), gnu::flatten]] int64_t highest_avx512(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return highest_vectorised<avx512_lanes>(counts, n_bins);
}

bool runs_anywhere() noexcept { return true; }

bool has_avx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool has_avx512() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}

}  // namespace

const histogram_scans portable_scans{lowest_portable, highest_portable, runs_anywhere};
const histogram_scans avx2_scans{lowest_avx2, highest_avx2, has_avx2};
const histogram_scans avx512_scans{lowest_avx512, highest_avx512, has_avx512};

namespace {

histogram_scans choose_scans() noexcept {
    if (avx512_scans.runs_here()) return avx512_scans;
    if (avx2_scans.runs_here()) return avx2_scans;
    return portable_scans;
}

}  // namespace

const histogram_scans chosen_scans = choose_scans();

}  // namespace vantrel::basicrank
