// The steps of a typed entry that do not depend on its element types: they
// run before and after the engine call, which alone is typed.
#pragma once

#include <Python.h>

#include <cstdint>

#include "engine_interface.h"
#include "frame/array_view.h"
#include "frame/filter_identity.h"
#include "frame/view_guard.h"

namespace vantrel::basicrank {

/// What a bound and checked call hands to the engine. Its guard releases the
/// views it acquired when the entry returns, whichever way.
struct entry_call {
    view_guard views{__LINE__};
    int8_t shifts[3] = {};  ///< shift_x, shift_y, shift_z (3-D only)
    Py_ssize_t n_bins = 0;
};

/// Binds the arguments, acquires the four views and converts the scalars.
/// On failure adds the entry's traceback entry and returns false with the
/// error set.
bool prepare_entry_call(const filter_identity& filter, int dimension, const element_type& image,
                        const element_type& out, PyObject* args, PyObject* kwargs,
                        entry_call& call) noexcept;

/// Ends the call after the engine returned: None, or nullptr with the
/// engine's error and a traceback entry.
PyObject* finish_entry_call(const filter_identity& filter, int dimension) noexcept;

}  // namespace vantrel::basicrank
