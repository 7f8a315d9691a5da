// Maximum: the highest occupied bin of the local histogram.
#pragma once

#include "frame/kernel_conventions.h"

namespace vantrel::basicrank {

struct maximum_filter {
    /// Stores the highest bin below n_bins whose count is not 0; stores
    /// nothing when there is none, so the output keeps what it held.
    template <class Image, class Out>
    static void kernel(Out* out_values, Py_ssize_t /*out_depth*/, array_view histogram,
                       double population, Image /*centre_value*/, Py_ssize_t n_bins,
                       Py_ssize_t /*bin_offset*/, double /*real_param_1*/,
                       double /*real_param_2*/, Py_ssize_t /*int_param_1*/,
                       Py_ssize_t /*int_param_2*/) noexcept {
        if (guard_population(out_values, population)) return;
        const int64_t highest = highest_occupied(counts_of(histogram), n_bins);
        if (highest >= 0) *out_values = integer_result<Out>(highest);
    }
};

}  // namespace vantrel::basicrank
