// The engine modules: each publishes the eight variants of its dimension in a
// dict `engine_exports`, entry name -> capsule named by the signature text.
#pragma once

#include <Python.h>

#include "engine_interface.h"
#include "histbase/engine.h"
#include "owned_ref.h"

namespace vantrel::histbase {

/// Stores `engine_exports` in `module`; the capsule names point at the static
/// signature texts of engine_interface.h.
template <int Dim>
int add_engine_exports(PyObject* module) noexcept {
    const owned_ref table(PyDict_New());
    if (!table.get()) return -1;
    bool stored = true;
    for_each_key([&]<class Image, class Out>(int index) {
        if (!stored) return;
        const engine_export_names& names = engine_exports[index];
        const owned_ref capsule(
            PyCapsule_New(reinterpret_cast<void*>(engine_variant<Dim, Image, Out>()),
                          Dim == 2 ? names.signature_2d : names.signature_3d, nullptr));
        stored = capsule.get() &&
                 PyDict_SetItemString(table.get(), Dim == 2 ? names.entry_2d : names.entry_3d,
                                      capsule.get()) == 0;
    });
    if (!stored) return -1;
    return PyModule_AddObjectRef(module, "engine_exports", table.get());
}

/// Module definition of the Dim-dimensional engine module.
template <int Dim>
struct engine_module {
    static int exec(PyObject* module) noexcept { return add_engine_exports<Dim>(module); }

    static inline PyModuleDef_Slot slots[] = {
        {Py_mod_exec, reinterpret_cast<void*>(&exec)},
        {0, nullptr},
    };

    static inline PyModuleDef definition = {
        .m_base = PyModuleDef_HEAD_INIT,
        .m_name = Dim == 2 ? "histbase" : "histbase_3d",
        .m_doc = Dim == 2 ? "The 2-D local histogram engine (_core)."
                          : "The 3-D local histogram engine (_core_3D).",
        .m_size = 0,
        .m_methods = nullptr,
        .m_slots = slots,
        .m_traverse = nullptr,
        .m_clear = nullptr,
        .m_free = nullptr,
    };
};

}  // namespace vantrel::histbase
