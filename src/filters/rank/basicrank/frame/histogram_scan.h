// Finding the lowest and the highest occupied bin of a local histogram.
#pragma once

#include <Python.h>

#include <cstdint>

namespace vantrel::basicrank {

/// One implementation of the two scans.
struct histogram_scans {
    int64_t (*lowest)(const int64_t* counts, Py_ssize_t n_bins) noexcept;
    int64_t (*highest)(const int64_t* counts, Py_ssize_t n_bins) noexcept;
    bool (*runs_here)() noexcept;  ///< whether this processor has what it needs
};

/// Every implementation, the x86-64 baseline first.
extern const histogram_scans portable_scans;
extern const histogram_scans avx2_scans;
extern const histogram_scans avx512_scans;

/// The fastest one the processor has, chosen once when the module loads.
extern const histogram_scans chosen_scans;

/// The lowest bin below n_bins whose count is not 0 (a negative count
/// occupies its bin), or -1 when none is; reads no count at n_bins or above.
inline int64_t lowest_occupied(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return chosen_scans.lowest(counts, n_bins);
}

/// The highest bin below n_bins whose count is not 0, or -1 when none is.
inline int64_t highest_occupied(const int64_t* counts, Py_ssize_t n_bins) noexcept {
    return chosen_scans.highest(counts, n_bins);
}

}  // namespace vantrel::basicrank
