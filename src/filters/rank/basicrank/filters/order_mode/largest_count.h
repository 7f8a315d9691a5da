// The largest count of a run of bins and the lowest bin that holds it: the
// mode, shared by the modal and the majority kernels. Two plain passes, a
// maximum over independent lanes (vectorised where the instruction set
// compares 64-bit integers) and a search, in place of one scan whose every
// step waits for the last; both give the lowest of the bins tied for the
// largest count.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdint>

#include "frame/kernel_namespace.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

/// Independent running maxima: one chain of compare-and-select per lane
/// instead of one for all bins.
inline constexpr Py_ssize_t maximum_lanes = 8;

/// The largest of `start` and the counts of bins 0 to n_bins - 1.
inline int64_t largest_count(const int64_t* counts, Py_ssize_t n_bins, int64_t start) noexcept {
    int64_t lanes[maximum_lanes];
    std::fill_n(lanes, maximum_lanes, start);
    Py_ssize_t bin = 0;
    for (; bin + maximum_lanes <= n_bins; bin += maximum_lanes)
        for (Py_ssize_t lane = 0; lane < maximum_lanes; ++lane)
            lanes[lane] = std::max(lanes[lane], counts[bin + lane]);
    for (; bin < n_bins; ++bin) lanes[0] = std::max(lanes[0], counts[bin]);
    return *std::max_element(lanes, lanes + maximum_lanes);
}

/// The lowest bin below n_bins whose count equals `count`; the caller knows
/// that one does.
inline int64_t first_bin_holding(const int64_t* counts, Py_ssize_t n_bins, int64_t count) noexcept {
    Py_ssize_t bin = 0;
    while (bin + 1 < n_bins && counts[bin] != count) ++bin;
    return bin;
}

VANTREL_KERNEL_NAMESPACE_END
