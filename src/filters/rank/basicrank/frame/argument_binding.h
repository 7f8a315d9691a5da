// Binding a typed entry's positional and keyword arguments to its parameters.
#pragma once

#include <Python.h>

#include "owned_ref.h"

namespace vantrel::basicrank {

/// Most parameters an entry has (3-D: image, footprint, mask, out, shift_x,
/// shift_y, shift_z, n_bins).
inline constexpr int max_parameters = 8;

/// Interns the parameter names of both dimensions (start-up); false with
/// the error set.
bool ready_parameter_names() noexcept;

/// Binds `args` and `kwargs` (nullptr: no keywords) to the 7 (2-D) or 8
/// (3-D) parameters; `bound` receives strong references, taken as each
/// argument is found, so that Python code run later in the call (an
/// `__index__` that empties the keyword dict) cannot free an argument still to
/// be read. False with TypeError set (messages carry `message_name`).
bool bind_arguments(const char* message_name, int dimension, PyObject* args, PyObject* kwargs,
                    owned_ref (&bound)[max_parameters]) noexcept;

}  // namespace vantrel::basicrank
