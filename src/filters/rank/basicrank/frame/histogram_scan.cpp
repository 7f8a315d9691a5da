// The scans for the lowest and the highest occupied bin. On 16-bit images a
// histogram has thousands of bins, and reading the empty ones dominates the
// range kernels: empty runs are skipped a block at a time, 64 bins per test
// where the processor has AVX-512, 32 with AVX2, 8 otherwise; the first
// occupied block is searched through a mask of its occupied bins (bin by bin
// in the portable scans and in a last partial block). No count at n_bins or above is read.
#include "frame/histogram_scan.h"

#include <immintrin.h>

namespace vantrel::basicrank {
namespace {

constexpr Py_ssize_t narrow_block = 8;
constexpr Py_ssize_t wide_block = 32;
constexpr Py_ssize_t widest_block = 64;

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

[[gnu::target("avx2")]] inline bool wide_block_empty(const int64_t* first) noexcept {
    const __m256i* lanes = reinterpret_cast<const __m256i*>(first);
    __m256i any = _mm256_loadu_si256(lanes);
    for (int i = 1; i < wide_block / 4; ++i) any = _mm256_or_si256(any, _mm256_loadu_si256(lanes + i));
    return _mm256_testz_si256(any, any) != 0;
}

/// Bit i set when bin i of the block is occupied.
[[gnu::target("avx2")]] inline uint64_t wide_block_occupied(const int64_t* first) noexcept {
    const __m256i* lanes = reinterpret_cast<const __m256i*>(first);
    uint64_t occupied = 0;
    for (int i = 0; i < wide_block / 4; ++i) {
        const __m256i empty = _mm256_cmpeq_epi64(_mm256_loadu_si256(lanes + i), _mm256_setzero_si256());
        const auto empty_bits = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(empty)));
        occupied |= static_cast<uint64_t>(~empty_bits & 0xFu) << (4 * i);
    }
    return occupied;
}

[[gnu::target("avx2")]] int64_t lowest_avx2(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    Py_ssize_t bin = 0;
    for (; n_bins - bin >= wide_block; bin += wide_block) {
        if (!wide_block_empty(counts + bin))
            return bin + __builtin_ctzll(wide_block_occupied(counts + bin));
    }
    return lowest_from(counts, bin, n_bins);
}

[[gnu::target("avx2")]] int64_t highest_avx2(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    Py_ssize_t above = n_bins;
    for (; above >= wide_block; above -= wide_block) {
        const int64_t* first = counts + above - wide_block;
        if (!wide_block_empty(first))
            return above - 1 - (__builtin_clzll(wide_block_occupied(first)) - (64 - wide_block));
    }
    return highest_below(counts, above);
}

[[gnu::target("avx512f")]] inline bool widest_block_empty(const int64_t* first) noexcept {
    __m512i any = _mm512_loadu_si512(first);
    for (int i = 1; i < widest_block / 8; ++i) any = _mm512_or_si512(any, _mm512_loadu_si512(first + 8 * i));
    return _mm512_test_epi64_mask(any, any) == 0;
}

/// Bit i set when bin i of the block is occupied.
[[gnu::target("avx512f")]] inline uint64_t widest_block_occupied(const int64_t* first) noexcept {
    uint64_t occupied = 0;
    for (int i = 0; i < widest_block / 8; ++i) {
        const __m512i lanes = _mm512_loadu_si512(first + 8 * i);
        occupied |= static_cast<uint64_t>(_mm512_test_epi64_mask(lanes, lanes)) << (8 * i);
    }
    return occupied;
}

[[gnu::target("avx512f")]] int64_t lowest_avx512(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    Py_ssize_t bin = 0;
    for (; n_bins - bin >= widest_block; bin += widest_block) {
        if (!widest_block_empty(counts + bin))
            return bin + __builtin_ctzll(widest_block_occupied(counts + bin));
    }
    return lowest_from(counts, bin, n_bins);
}

[[gnu::target("avx512f")]] int64_t highest_avx512(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    Py_ssize_t above = n_bins;
    for (; above >= widest_block; above -= widest_block) {
        const int64_t* first = counts + above - widest_block;
        if (!widest_block_empty(first)) return above - 1 - __builtin_clzll(widest_block_occupied(first));
    }
    return highest_below(counts, above);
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
