// Geometric mean: exp(mean of ln(value + 1)) - 1 over the counted pixels,
// rounded half away from zero to a whole number.
#pragma once

#include <cmath>

#include "frame/kernel_conventions.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

struct geometric_mean_filter {
    /// Sum of count * ln(bin + 1) over the occupied bins below n_bins, each
    /// product rounded before it is added, in bin order.
    static double log_sum(const int64_t* counts, Py_ssize_t n_bins) noexcept {
        double sum = 0.0;
        for (Py_ssize_t bin = 0; bin < n_bins; ++bin) {
            if (counts[bin] == 0) continue;
            const double term = static_cast<double>(counts[bin]) * std::log(static_cast<double>(bin + 1));
            sum += term;
        }
        return sum;
    }

    /// x + 0.5 when x > 0, else x - 0.5, truncated toward zero. A NaN or a
    /// value past the signed 64-bit range (only from counts that do not add
    /// up to the population) gives 0 instead of an undefined conversion.
    static int64_t rounded(double x) noexcept {
        const double offset = x > 0.0 ? x + 0.5 : x - 0.5;
        constexpr double lowest = -0x1p63;
        constexpr double above_range = 0x1p63;
        if (!(offset >= lowest && offset < above_range)) return 0;
        return static_cast<int64_t>(offset);
    }

    template <class Image, class Out>
    static void store(Out* out_values, const kernel_call<Image>& call) noexcept {
        if (guard_population(out_values, call.population)) return;
        const double mean_log = log_sum(call.counts, call.n_bins) / call.population;
        const double shifted = std::exp(mean_log) - 1.0;
        *out_values = integer_result<Out>(rounded(shifted));
    }
};

VANTREL_KERNEL_NAMESPACE_END
