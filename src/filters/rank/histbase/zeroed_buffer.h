// Zero-filled buffers from calloc: large histograms and code buffers are
// zeroed by the system page by page as they are touched, not written up front,
// and a failed allocation is a null pointer rather than an exception.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vantrel::histbase {

struct free_deleter {
    void operator()(void* block) const noexcept { std::free(block); }
};

template <class T>
using zeroed_buffer = std::unique_ptr<T[], free_deleter>;

/// `count` zeroed items, or null when they cannot be allocated (calloc checks
/// the size computation for overflow).
template <class T>
zeroed_buffer<T> allocate_zeroed(Py_ssize_t count) noexcept {
    const size_t items = static_cast<size_t>(std::max<Py_ssize_t>(count, 1));
    return zeroed_buffer<T>(static_cast<T*>(std::calloc(items, sizeof(T))));
}

}  // namespace vantrel::histbase
