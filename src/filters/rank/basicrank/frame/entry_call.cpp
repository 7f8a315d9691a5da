#include "frame/entry_call.h"

#include "frame/argument_binding.h"
#include "frame/scalar_conversion.h"
#include "frame/traceback.h"

namespace vantrel::basicrank {
namespace {

/// Traceback line offsets from the definition line; the four array slots
/// take 0 to 3 in slot order.
constexpr int binding_offset = 0;
constexpr int shift_offset = 4;
constexpr int n_bins_offset(int dimension) { return dimension + 2; }
constexpr int engine_offset(int dimension) { return dimension + 4; }

void release_views(entry_call& call) noexcept {
    for (array_view& view : call.views) release_view(view, __LINE__);
}

/// The error exit: the traceback entry first, then the releases.
bool fail_step(const filter_identity& filter, int offset, entry_call& call) noexcept {
    add_traceback(filter.traceback_name, filter.definition_line + offset);
    release_views(call);
    return false;
}

}  // namespace

bool prepare_entry_call(const filter_identity& filter, int dimension, const element_type& image,
                        const element_type& out, PyObject* args, PyObject* kwargs,
                        entry_call& call) noexcept {
    call = entry_call{};
    owned_ref bound[max_parameters];
    if (!bind_arguments(filter.name, dimension, args, kwargs, bound))
        return fail_step(filter, binding_offset, call);

    const element_type* slot_types[4] = {&image, &char_element, &char_element, &out};
    for (int slot = 0; slot < 4; ++slot) {
        const int axes = slot == 3 ? dimension + 1 : dimension;
        if (!acquire_view(bound[slot].get(), *slot_types[slot], axes, true, call.views[slot]))
            return fail_step(filter, slot, call);
    }
    for (int axis = 0; axis < dimension; ++axis)
        if (!convert_shift(bound[4 + axis].get(), call.shifts[axis]))
            return fail_step(filter, shift_offset, call);
    if (!convert_n_bins(bound[4 + dimension].get(), call.n_bins))
        return fail_step(filter, n_bins_offset(dimension), call);
    return true;
}

PyObject* finish_entry_call(const filter_identity& filter, int dimension, entry_call& call) noexcept {
    if (PyErr_Occurred()) {
        fail_step(filter, engine_offset(dimension), call);
        return nullptr;
    }
    release_views(call);
    Py_RETURN_NONE;
}

}  // namespace vantrel::basicrank
