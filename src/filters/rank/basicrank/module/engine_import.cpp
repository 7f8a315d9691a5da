#include "module/engine_import.h"

#include <Python.h>

#include <cstring>

#include "engine_interface.h"
#include "frame/module_state.h"
#include "owned_ref.h"

namespace vantrel::basicrank {
namespace {

/// The capsule's name for the wrong-signature message.
const char* describe_entry(PyObject* entry) noexcept {
    if (!PyCapsule_CheckExact(entry)) return "an object that is not a capsule";
    const char* name = PyCapsule_GetName(entry);
    return name != nullptr ? name : "an unnamed capsule";
}

/// The address under `entry_name` in the engine's `engine_exports`, when
/// its capsule is named `signature`; nullptr with the error set otherwise.
void* exported_address(PyObject* engine, const char* engine_name, const char* entry_name,
                       const char* signature) noexcept {
    const owned_ref exports(PyObject_GetAttrString(engine, "engine_exports"));
    if (!exports) return nullptr;
    PyObject* entry = nullptr;
    if (PyDict_Check(exports.get())) {
        const owned_ref key(PyUnicode_FromString(entry_name));
        if (!key) return nullptr;
        // An error of the lookup itself (a key's comparison raising, no
        // memory) is reported as itself: only a truly absent entry is "not
        // exported".
        entry = PyDict_GetItemWithError(exports.get(), key.get());
        if (entry == nullptr && PyErr_Occurred()) return nullptr;
    }
    if (entry == nullptr) {
        PyErr_Format(PyExc_ImportError, "%.200s does not export expected C function %.200s",
                     engine_name, entry_name);
        return nullptr;
    }
    const char* name = PyCapsule_CheckExact(entry) ? PyCapsule_GetName(entry) : nullptr;
    if (name == nullptr || std::strcmp(name, signature) != 0) {
        PyErr_Format(PyExc_TypeError,
                     "C function %.200s.%.200s has wrong signature (expected %.500s, got %.500s)",
                     engine_name, entry_name, signature, describe_entry(entry));
        return nullptr;
    }
    return PyCapsule_GetPointer(entry, name);
}

template <int Dim, class Image, class Out>
bool import_variant(PyObject* engine, const char* engine_name) noexcept {
    const engine_export_names& names = engine_exports[key_index<Image, Out>()];
    void* address = exported_address(engine, engine_name, Dim == 2 ? names.entry_2d : names.entry_3d,
                                     Dim == 2 ? names.signature_2d : names.signature_3d);
    if (address == nullptr) return false;
    imported_engine<Dim, Image, Out> = reinterpret_cast<engine_fn<Dim, Image, Out>>(address);
    return true;
}

/// Both image types for one out type: the variants go by out type first.
template <int Dim, class Out>
bool import_out_type(PyObject* engine, const char* engine_name) noexcept {
    return import_variant<Dim, uint8_t, Out>(engine, engine_name) &&
           import_variant<Dim, uint16_t, Out>(engine, engine_name);
}

template <int Dim>
bool import_engine(const char* engine_name) noexcept {
    const owned_ref engine(PyImport_ImportModule(engine_name));
    if (!engine) return false;
    return import_out_type<Dim, uint8_t>(engine.get(), engine_name) &&
           import_out_type<Dim, uint16_t>(engine.get(), engine_name) &&
           import_out_type<Dim, float32_t>(engine.get(), engine_name) &&
           import_out_type<Dim, float64_t>(engine.get(), engine_name);
}

}  // namespace

bool import_engines() noexcept {
    return import_engine<2>("vantrel.filters.rank.histbase") &&
           import_engine<3>("vantrel.filters.rank.histbase_3d");
}

}  // namespace vantrel::basicrank
