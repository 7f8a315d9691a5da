// Visiting the occupied bins of a local histogram in ascending order. The
// entropy and Otsu kernels do work only for occupied bins, so their cost is
// the number of those bins plus a fast pass over the empty ones. The bins are
// taken a chunk of 64 at a time: a plain loop the compiler vectorises builds
// the chunk's occupancy as one bit per bin, empty chunks are passed over, and
// the set bits are then visited in order, so the branch predictor sees one
// loop per chunk instead of one unpredictable test per bin.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdint>

#include "frame/kernel_namespace.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

/// Bins per chunk: one bit each in a 64-bit word.
inline constexpr Py_ssize_t occupancy_chunk = 64;

/// Bins tested together for emptiness: one 64-byte cache line.
inline constexpr Py_ssize_t occupancy_block = 8;

/// The occupied bins of the `size` (at most 64) counts at `first`, bin
/// `first` in bit 0. An empty chunk, and then an empty block of 8 counts,
/// costs one vectorised test.
inline uint64_t occupancy(const int64_t* first, Py_ssize_t size) noexcept {
    if (size == occupancy_chunk) {
        int64_t any = 0;
        for (Py_ssize_t i = 0; i < occupancy_chunk; ++i) any |= first[i];
        if (any == 0) return 0;
    }
    uint64_t occupied = 0;
    Py_ssize_t offset = 0;
    for (; size - offset >= occupancy_block; offset += occupancy_block) {
        int64_t any = 0;
        for (Py_ssize_t i = 0; i < occupancy_block; ++i) any |= first[offset + i];
        if (any == 0) continue;
        uint64_t block = 0;
        for (Py_ssize_t i = 0; i < occupancy_block; ++i) {
            block |= static_cast<uint64_t>(first[offset + i] != 0) << i;
        }
        occupied |= block << offset;
    }
    for (; offset < size; ++offset) {
        occupied |= static_cast<uint64_t>(first[offset] != 0) << offset;
    }
    return occupied;
}

/// Calls `visit(bin, count)` for every bin below n_bins whose count is not 0
/// (a negative count occupies its bin), in ascending order, until `visit`
/// returns false. Reads no count at n_bins or above; nothing when n_bins is
/// 0 or less.
template <class Visit>
inline void for_each_occupied(const int64_t* counts, Py_ssize_t n_bins, Visit&& visit) noexcept {
    for (Py_ssize_t first = 0; first < n_bins; first += occupancy_chunk) {
        const int64_t* chunk = counts + first;
        for (uint64_t occupied = occupancy(chunk, std::min(occupancy_chunk, n_bins - first));
             occupied != 0; occupied &= occupied - 1) {
            const int offset = __builtin_ctzll(occupied);
            if (!visit(first + offset, chunk[offset])) return;
        }
    }
}

VANTREL_KERNEL_NAMESPACE_END
