// The steps of a typed entry that do not depend on its element types: they
// run before and after the engine call, which alone is typed.
#pragma once

#include <Python.h>

#include <cstdint>

#include "engine_interface.h"
#include "frame/array_view.h"
#include "frame/filter_identity.h"

namespace vantrel::basicrank {

/// What a bound and checked call hands to the engine.
struct entry_call {
    array_view views[4];  ///< image, footprint, mask, out
    int8_t shifts[3];     ///< shift_x, shift_y, shift_z (3-D only)
    Py_ssize_t n_bins;
};

/// Binds the arguments, acquires the four views and converts the scalars.
/// On failure adds the entry's traceback entry, releases what it acquired
/// and returns false with the error set.
bool prepare_entry_call(const filter_identity& filter, int dimension, const element_type& image,
                        const element_type& out, PyObject* args, PyObject* kwargs,
                        entry_call& call) noexcept;

/// Ends the call after the engine returned: releases the four views and
/// returns None, or nullptr with the engine's error and a traceback entry.
PyObject* finish_entry_call(const filter_identity& filter, int dimension, entry_call& call) noexcept;

}  // namespace vantrel::basicrank
