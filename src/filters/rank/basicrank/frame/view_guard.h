// The views of one call, released together when the call ends.
#pragma once

#include <Python.h>

#include <array>

#include "engine_interface.h"
#include "frame/array_view.h"

namespace vantrel::basicrank {

/// Holds the views of image, footprint, mask and out as they are acquired
/// (a slot not acquired yet holds the empty record), and releases them in
/// that order when it goes out of scope, on every exit of the call.
class view_guard {
public:
    enum slot : int { image, footprint, mask, out };

    /// `release_site` identifies the guard's user in the fatal report of a
    /// broken acquisition count.
    explicit view_guard(int release_site) noexcept : release_site_(release_site) {}
    view_guard(const view_guard&) = delete;
    view_guard& operator=(const view_guard&) = delete;
    /// Out of line: the typed entries, compiled per kernel level, must not
    /// carry a copy of it that the linker could hand to other callers.
    ~view_guard();

    /// Empties every slot without releasing its view, for a thread that ends
    /// without the interpreter lock: its views stay acquired for good.
    void forget() noexcept;

    array_view& operator[](int slot) noexcept { return views_[static_cast<size_t>(slot)]; }
    const array_view& operator[](int slot) const noexcept { return views_[static_cast<size_t>(slot)]; }

private:
    std::array<array_view, 4> views_{};
    int release_site_;
};

}  // namespace vantrel::basicrank
