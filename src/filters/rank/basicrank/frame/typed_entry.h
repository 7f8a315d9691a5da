// The typed entry: one routine for every filter, dimension and signature key,
// compiled per kernel level with the kernel it calls.
#pragma once

#include <Python.h>

#include "engine_interface.h"
#include "frame/array_view.h"
#include "frame/entry_call.h"
#include "frame/filter_identity.h"
#include "frame/kernel_conventions.h"
#include "frame/kernel_namespace.h"
#include "frame/module_state.h"

VANTREL_KERNEL_NAMESPACE_BEGIN

/// Binds the 7 (2-D) or 8 (3-D) arguments, acquires the four views, converts
/// the shifts and n_bins, calls the engine variant of the key with `Kernel`;
/// the call's guard releases the views on the way out. None, or nullptr with
/// the error and its traceback entry set.
///
/// The engine releases the interpreter lock; a thread that takes it back while
/// the interpreter is finalising is ended by a forced unwind from inside the
/// engine call, the only thing that can leave it (its failures are Python
/// errors). The unwind passes through here with the views forgotten, not
/// released: the thread no longer holds the lock, and the interpreter may be
/// gone.
template <int Dim, class Image, class Out, kernel_fn<Image, Out> Kernel>
PyObject* run_typed_entry(const filter_identity& filter, PyObject* args, PyObject* kwargs) {
    entry_call call;
    if (!prepare_entry_call(filter, Dim, element_of<Image>, element_of<Out>, args, kwargs, call))
        return nullptr;
    const view_guard& views = call.views;
    const array_view &image = views[view_guard::image], &footprint = views[view_guard::footprint],
                     &mask = views[view_guard::mask], &out = views[view_guard::out];
    try {
        if constexpr (Dim == 2)
            imported_engine<2, Image, Out>(Kernel, image, footprint, mask, out, call.shifts[0],
                                          call.shifts[1], 0.0, 0.0, 0, 0, call.n_bins);
        else
            imported_engine<3, Image, Out>(Kernel, image, footprint, mask, out, call.shifts[0],
                                          call.shifts[1], call.shifts[2], 0.0, 0.0, 0, 0,
                                          call.n_bins);
    } catch (...) {
        call.views.forget();
        throw;
    }
    return finish_entry_call(filter, Dim);
}

/// The 8 entry routines of a filter whose kernel is
/// `Filter::store<Image, Out>`, in signature key order.
template <int Dim, class Filter>
constexpr filter_entries entries_for() {
    filter_entries entries{};
    for_each_key([&]<class Image, class Out>(int index) {
        entries[index] = &run_typed_entry<Dim, Image, Out, &kernel_variant<Filter, Image, Out>>;
    });
    return entries;
}

VANTREL_KERNEL_NAMESPACE_END
