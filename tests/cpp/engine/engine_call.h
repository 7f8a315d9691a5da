// Calling the 2-D or the 3-D engine variant of a key, chosen at run time.
#pragma once

#include <Python.h>

#include <array>

#include "engine_interface.h"
#include "histbase/engine.h"

namespace vantrel::engine_tests {

/// The arguments of one engine call besides the kernel.
struct engine_arguments {
    array_view image;
    array_view footprint;
    array_view mask;
    array_view out;
    std::array<int, 3> shifts{};  ///< (plane, row, column); the plane shift is unused in 2-D
    double real_param_1 = 0.0;
    double real_param_2 = 0.0;
    Py_ssize_t int_param_1 = 0;
    Py_ssize_t int_param_2 = 0;
    Py_ssize_t n_bins = 0;
};

template <class Image, class Out>
void call_engine(int dim, kernel_fn<Image, Out> kernel, const engine_arguments& a) {
    const auto shift = [&](size_t axis) { return static_cast<int8_t>(a.shifts[axis]); };
    if (dim == 2)
        histbase::engine_variant<2, Image, Out>()(kernel, a.image, a.footprint, a.mask, a.out,
                                                   shift(2), shift(1), a.real_param_1,
                                                   a.real_param_2, a.int_param_1, a.int_param_2,
                                                   a.n_bins);
    else
        histbase::engine_variant<3, Image, Out>()(kernel, a.image, a.footprint, a.mask, a.out,
                                                   shift(2), shift(1), shift(0), a.real_param_1,
                                                   a.real_param_2, a.int_param_1, a.int_param_2,
                                                   a.n_bins);
}

}  // namespace vantrel::engine_tests
