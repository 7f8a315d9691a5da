#include "frame/view_owner.h"

namespace vantrel::basicrank {
namespace {

/// Gives the buffer back to the exporter, then drops the exporter.
void destroy_view_owner(PyObject* self) noexcept {
    auto* owner = reinterpret_cast<view_owner*>(self);
    PyBuffer_Release(&owner->buffer);
    Py_XDECREF(owner->argument);
    Py_TYPE(self)->tp_free(self);
}

}  // namespace

// Designated initializers leave every other slot zero, as intended.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject view_owner_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "vantrel.filters.rank.basicrank.view_owner",
    .tp_basicsize = sizeof(view_owner),
    .tp_dealloc = destroy_view_owner,
    .tp_flags = Py_TPFLAGS_DEFAULT,
};
#pragma GCC diagnostic pop

view_owner* make_view_owner(PyObject* argument, int flags) noexcept {
    auto* owner = PyObject_New(view_owner, &view_owner_type);
    if (owner == nullptr) return nullptr;
    owner->argument = Py_NewRef(argument);
    owner->acquisitions = 0;
    // Requested in place: an exporter may point the extents into the very
    // Py_buffer it fills (PyBuffer_FillInfo does).
    if (PyObject_GetBuffer(argument, &owner->buffer, flags) != 0) {
        owner->buffer.obj = nullptr;  // nothing to give back
        Py_DECREF(owner);
        return nullptr;
    }
    return owner;
}

}  // namespace vantrel::basicrank
