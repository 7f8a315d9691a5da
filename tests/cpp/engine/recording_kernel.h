// A kernel that records every call it gets, per output pixel, and stores a
// marker in the first value of that pixel only.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine_interface.h"

namespace vantrel::engine_tests {

/// The value the recording kernel stores in a pixel's first value.
inline constexpr int kernel_marker = 42;

struct kernel_call {
    int calls = 0;
    bool interpreter_lock_held = false;
    double population = 0.0;
    Py_ssize_t centre_value = -1;
    Py_ssize_t out_depth = 0;
    Py_ssize_t n_bins = 0;
    Py_ssize_t bin_offset = 0;
    double real_param_1 = 0.0;
    double real_param_2 = 0.0;
    Py_ssize_t int_param_1 = 0;
    Py_ssize_t int_param_2 = 0;
    Py_ssize_t histogram_extent = 0;
    Py_ssize_t histogram_stride = 0;
    bool histogram_owner_null = false;
    std::vector<std::pair<Py_ssize_t, int64_t>> occupied;  ///< non-zero counts in bin order
};

/// The calls of one engine run, indexed by output pixel.
struct call_log {
    const char* out_base = nullptr;
    Py_ssize_t pixel_bytes = 1;
    std::vector<kernel_call> calls;
    std::atomic<int> stray_calls{0};  ///< calls whose out_values is no pixel's first value
};

inline call_log* active_log = nullptr;

template <class Image, class Out>
void recording_kernel(Out* out_values, Py_ssize_t out_depth, array_view histogram,
                      double population, Image centre_value, Py_ssize_t n_bins,
                      Py_ssize_t bin_offset, double real_param_1, double real_param_2,
                      Py_ssize_t int_param_1, Py_ssize_t int_param_2) noexcept {
    call_log& log = *active_log;
    const Py_ssize_t offset = reinterpret_cast<const char*>(out_values) - log.out_base;
    if (offset < 0 || offset % log.pixel_bytes != 0 ||
        offset / log.pixel_bytes >= static_cast<Py_ssize_t>(log.calls.size())) {
        ++log.stray_calls;
        return;
    }
    kernel_call& call = log.calls[static_cast<size_t>(offset / log.pixel_bytes)];
    ++call.calls;
    call.interpreter_lock_held = PyGILState_Check() != 0;
    call.population = population;
    call.centre_value = centre_value;
    call.out_depth = out_depth;
    call.n_bins = n_bins;
    call.bin_offset = bin_offset;
    call.real_param_1 = real_param_1;
    call.real_param_2 = real_param_2;
    call.int_param_1 = int_param_1;
    call.int_param_2 = int_param_2;
    call.histogram_extent = histogram.extents[0];
    call.histogram_stride = histogram.strides[0];
    call.histogram_owner_null = histogram.owner == nullptr;
    const auto* counts = reinterpret_cast<const int64_t*>(histogram.data);
    for (Py_ssize_t bin = 0; bin < histogram.extents[0]; ++bin)
        if (counts[bin] != 0) call.occupied.emplace_back(bin, counts[bin]);
    out_values[0] = static_cast<Out>(kernel_marker);
}

}  // namespace vantrel::engine_tests
