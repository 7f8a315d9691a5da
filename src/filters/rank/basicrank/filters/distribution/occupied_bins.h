// Visiting the occupied bins of a local histogram in ascending order. The
// entropy and Otsu kernels do work only for occupied bins, so their cost is
// the number of those bins plus a fast pass over the empty ones: empty runs
// are skipped a block of counts at a time.
#pragma once

#include <Python.h>

#include <cstdint>

namespace vantrel::basicrank {

/// Counts tested together: one 64-byte cache line.
inline constexpr Py_ssize_t occupancy_block = 8;

/// The occupied bins of the block at `first`, one bit each, bin 0 in bit 0.
/// A plain loop the compiler turns into vector compares.
inline uint32_t occupied_in_block(const int64_t* first) noexcept {
    uint32_t occupied = 0;
    for (Py_ssize_t i = 0; i < occupancy_block; ++i) {
        occupied |= static_cast<uint32_t>(first[i] != 0) << i;
    }
    return occupied;
}

/// True when the block at `first` holds no occupied bin.
inline bool block_empty(const int64_t* first) noexcept {
    int64_t any = 0;
    for (Py_ssize_t i = 0; i < occupancy_block; ++i) any |= first[i];
    return any == 0;
}

/// Calls `visit(bin, count)` for every bin below n_bins whose count is not 0
/// (a negative count occupies its bin), in ascending order, until `visit`
/// returns false. Reads no count at n_bins or above; nothing when n_bins is
/// 0 or less.
template <class Visit>
inline void for_each_occupied(const int64_t* counts, Py_ssize_t n_bins, Visit&& visit) noexcept {
    Py_ssize_t first = 0;
    for (; n_bins - first >= occupancy_block; first += occupancy_block) {
        if (block_empty(counts + first)) continue;
        for (uint32_t occupied = occupied_in_block(counts + first); occupied != 0;
             occupied &= occupied - 1) {
            const Py_ssize_t bin = first + __builtin_ctz(occupied);
            if (!visit(bin, counts[bin])) return;
        }
    }
    for (Py_ssize_t bin = first; bin < n_bins; ++bin) {
        if (counts[bin] != 0 && !visit(bin, counts[bin])) return;
    }
}

}  // namespace vantrel::basicrank
