/*
 * Runs the untyped steps around a typed entry's engine call: binding the arguments, acquiring the
 * four array views, converting the shifts and n_bins, and afterwards turning a pending error into
 * a failed result. A failing step adds a traceback entry at the filter's definition line plus that
 * step's offset and returns false, leaving views already acquired in call.views for its guard to
 * release.
 */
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
// Offsets depend on the dimension: n_bins and engine give 4 and 6 in 2-D, 5 and 7 in 3-D.
constexpr int n_bins_offset(int dimension) { return dimension + 2; }
constexpr int engine_offset(int dimension) { return dimension + 4; }

/// The error exit: the traceback entry; the call's guard releases the views
/// after it.
bool fail_step(const filter_identity& filter, int offset) noexcept {
    add_traceback(filter.traceback_name, filter.definition_line + offset);
    return false;
}

}  // namespace

bool prepare_entry_call(const filter_identity& filter, int dimension, const element_type& image,
                        const element_type& out, PyObject* args, PyObject* kwargs,
                        entry_call& call) noexcept {
    // Strong references held until return keep each argument alive while later ones are converted.
    owned_ref bound[max_parameters];
    if (!bind_arguments(filter.name, dimension, args, kwargs, bound))
        return fail_step(filter, binding_offset);

    // Footprint and mask use the char type, whose group matches any one-byte element format.
    const element_type* slot_types[4] = {&image, &char_element, &char_element, &out};
    for (int slot = 0; slot < 4; ++slot) {
        // The out slot has one more axis than the others, e.g. 3 for a 2-D entry.
        const int axes = slot == 3 ? dimension + 1 : dimension;
        if (!acquire_view(bound[slot].get(), *slot_types[slot], axes, true, call.views[slot]))
            return fail_step(filter, slot);
    }
    // Shifts sit at parameters 4 to 3 + dimension, n_bins right after them.
    for (int axis = 0; axis < dimension; ++axis)
        if (!convert_shift(bound[4 + axis].get(), call.shifts[axis]))
            return fail_step(filter, shift_offset);
    if (!convert_n_bins(bound[4 + dimension].get(), call.n_bins))
        return fail_step(filter, n_bins_offset(dimension));
    return true;
}

PyObject* finish_entry_call(const filter_identity& filter, int dimension) noexcept {
    // The engine signals failure only by leaving an error set, so its presence decides the result.
    if (PyErr_Occurred()) {
        fail_step(filter, engine_offset(dimension));
        return nullptr;
    }
    Py_RETURN_NONE;
}

}  // namespace vantrel::basicrank
