// The engine's error paths. Each sets the interpreter's error indicator (the
// only way the engine reports failure) and is kept out of line.
#pragma once

#include <Python.h>

#include <cstdio>

#include "engine_interface.h"
#include "histbase/record_layout.h"

namespace vantrel::histbase {

/// "(e0, e1, ...)" of up to 8 words, for messages.
struct words_text {
    // Holds up to 8 words of at most 20 characters each, plus their ", " separators, the brackets
    // and the terminator.
    char text[8 * 22 + 8];

    // Each snprintf continues at the running length `used`, so the pieces join into one text.
    words_text(const Py_ssize_t* words, int count) noexcept {
        int used = std::snprintf(text, sizeof text, "(");
        for (int i = 0; i < count; ++i)
            used += std::snprintf(text + used, sizeof text - used, i ? ", %zd" : "%zd", words[i]);
        std::snprintf(text + used, sizeof text - used, ")");
    }
};

[[gnu::cold, gnu::noinline]] inline void refuse_missing_kernel() noexcept {
    PyErr_SetString(PyExc_ValueError, "kernel is a null function pointer");
}

[[gnu::cold, gnu::noinline]] inline void refuse_none(const char* name) noexcept {
    PyErr_Format(PyExc_ValueError, "%s is None; the histogram engine needs an array", name);
}

[[gnu::cold, gnu::noinline]] inline void refuse_layout(const char* name, layout_fault fault,
                                                       const array_view& view,
                                                       int axes) noexcept {
    const words_text extents(view.extents, axes);
    const words_text strides(view.strides, axes);
    // engine.h calls this only with a fault other than none, so none shares the too_large message
    // instead of having its own.
    switch (fault) {
        case layout_fault::negative_extent:
            PyErr_Format(PyExc_ValueError, "%s has a negative extent: extents %s", name,
                         extents.text);
            break;
        case layout_fault::no_data:
            PyErr_Format(PyExc_ValueError, "%s has extents %s but no data", name, extents.text);
            break;
        case layout_fault::misaligned:
            // Only the data address decides alignment, so no extents or strides are printed.
            PyErr_Format(PyExc_ValueError, "%s data is not aligned to its item size", name);
            break;
        case layout_fault::not_contiguous:
            PyErr_Format(PyExc_ValueError, "%s is not C-contiguous: extents %s, strides %s", name,
                         extents.text, strides.text);
            break;
        case layout_fault::too_large:
        case layout_fault::none:
            PyErr_Format(PyExc_ValueError, "%s is larger than the address space: extents %s",
                         name, extents.text);
            break;
    }
}

[[gnu::cold, gnu::noinline]] inline void refuse_mask_extents(const array_view& mask,
                                                             const array_view& image,
                                                             int axes) noexcept {
    PyErr_Format(PyExc_ValueError, "mask extents %s differ from image extents %s",
                 words_text(mask.extents, axes).text, words_text(image.extents, axes).text);
}

[[gnu::cold, gnu::noinline]] inline void refuse_out_extents(const array_view& out,
                                                            const array_view& image,
                                                            int image_axes) noexcept {
    // out has one axis more than image, its value axis. It prints image_axes + 1 words: "out
    // extents (4, 5, 2) do not start with the image extents (3, 5)".
    PyErr_Format(PyExc_ValueError, "out extents %s do not start with the image extents %s",
                 words_text(out.extents, image_axes + 1).text,
                 words_text(image.extents, image_axes).text);
}

[[gnu::cold, gnu::noinline]] inline void refuse_out_depth(Py_ssize_t depth) noexcept {
    PyErr_Format(PyExc_ValueError,
                 "out has %zd values per pixel (its last extent); at least 1 is needed", depth);
}

// The value is the largest image value over all bands, counted whether admitted or not: a value of
// 300 with n_bins 256 is refused.
[[gnu::cold, gnu::noinline]] inline void refuse_image_value(Py_ssize_t value,
                                                            Py_ssize_t n_bins) noexcept {
    PyErr_Format(PyExc_ValueError,
                 "image value %zd does not fit the histogram: n_bins is %zd, every image value "
                 "must be below it",
                 value, n_bins);
}

[[gnu::cold, gnu::noinline]] inline void refuse_n_bins_limit(Py_ssize_t n_bins,
                                                             Py_ssize_t limit) noexcept {
    PyErr_Format(PyExc_ValueError, "n_bins is %zd; the histogram engine allows at most %zd",
                 n_bins, limit);
}

// This is reached from run_engine when std::bad_alloc escapes the call.
[[gnu::cold, gnu::noinline]] inline void raise_no_memory() noexcept { PyErr_NoMemory(); }

/// The histogram is max(n_bins, out depth, 1) counts of 8 bytes.
[[gnu::cold, gnu::noinline]] inline void refuse_histogram_size(Py_ssize_t bins,
                                                               Py_ssize_t n_bins) noexcept {
    // bins is max(n_bins, out depth, 1), so it can exceed n_bins when out holds more values per
    // pixel. It is raised both when that size passes the slot limit and when not even one
    // histogram could be allocated.
    PyErr_Format(PyExc_MemoryError,
                 "cannot allocate a histogram of %zd bins of 8 bytes (n_bins is %zd)", bins,
                 n_bins);
}

// codes is the element count of the padded buffer of bin codes, margins included.
[[gnu::cold, gnu::noinline]] inline void refuse_padded_image(Py_ssize_t codes) noexcept {
    PyErr_Format(PyExc_MemoryError, "cannot allocate the padded copy of the image (%zd values)",
                 codes);
}

[[gnu::cold, gnu::noinline]] inline void raise_internal_failure() noexcept {
    // An error already set by the failing code is kept rather than replaced. Otherwise a generic
    // RuntimeError is set, so a failed call always returns with its error reported.
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "the histogram engine failed unexpectedly");
}

}  // namespace vantrel::histbase
