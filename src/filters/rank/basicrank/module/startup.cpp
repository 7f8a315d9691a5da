// The module's start-up: its init function, and the create and exec steps
// of its multi-phase initialisation.
#include <Python.h>

#include <cstdint>

#include "frame/argument_binding.h"
#include "frame/array_view.h"
#include "frame/filter_function.h"
#include "frame/module_state.h"
#include "owned_ref.h"
#include "frame/select_signature.h"
#include "frame/traceback.h"
#include "module/engine_import.h"
#include "module/level_choice.h"
#include "module/numpy_interface.h"
#include "module/registry.h"
#include "module/type_sizes.h"
#include "module/version_check.h"

namespace vantrel::basicrank {

// A strong reference, kept across failed start-ups, so that the globals of
// any frame the module reports stay valid.
PyObject* module_namespace = nullptr;

namespace {

/// The interpreter the module was first created in; -1 until then.
int64_t bound_interpreter = -1;

/// The module object, held from the moment start-up takes it until that
/// start-up fails.
PyObject* started_module = nullptr;

/// Source lines of the start-up's traceback entry.
constexpr int setup_line = 1;
constexpr int numpy_interface_line = 15;
constexpr const char* init_traceback_name = "init vantrel.filters.rank.basicrank";

/// Builtins whose absence is reported at import rather than at a later call.
constexpr const char* required_builtins[] = {
    "range", "TypeError", "ImportError", "ValueError", "MemoryError",
    "enumerate", "Ellipsis", "id", "IndexError",
};

/// The module lives in one interpreter per process.
bool bind_interpreter() noexcept {
    const int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current == -1) return false;
    if (bound_interpreter == -1) bound_interpreter = current;
    if (bound_interpreter == current) return true;
    PyErr_SetString(PyExc_ImportError,
                    "Interpreter change detected - this module can only be loaded into one "
                    "interpreter per process.");
    return false;
}

/// A module spec attribute and the module attribute it becomes.
struct spec_copy {
    const char* from;
    const char* to;
    bool copy_none;
};

constexpr spec_copy spec_copies[] = {
    {"loader", "__loader__", true},
    {"origin", "__file__", true},
    {"parent", "__package__", true},
    {"submodule_search_locations", "__path__", false},
};

/// A missing spec attribute is skipped; any other error fails.
bool copy_spec(PyObject* spec, PyObject* namespace_dict) noexcept {
    for (const spec_copy& copy : spec_copies) {
        const owned_ref value(PyObject_GetAttrString(spec, copy.from));
        if (!value) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
            PyErr_Clear();
            continue;
        }
        if (value.get() == Py_None && !copy.copy_none) continue;
        if (PyDict_SetItemString(namespace_dict, copy.to, value.get()) < 0) return false;
    }
    return true;
}

PyObject* create_module(PyObject* spec, PyModuleDef*) noexcept {
    if (!bind_interpreter()) return nullptr;
    if (started_module != nullptr) return Py_NewRef(started_module);
    const owned_ref name(PyObject_GetAttrString(spec, "name"));
    if (!name) return nullptr;
    owned_ref module(PyModule_NewObject(name.get()));
    if (!module || !copy_spec(spec, PyModule_GetDict(module.get()))) return nullptr;
    return module.release();
}

/// A failure before the module is taken carries no traceback entry.
int fail_before_start() noexcept {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, init_traceback_name);
    return -1;
}

/// Every later failure: one entry at the failing step's line, and the next
/// import starts afresh.
int fail_start(int line) noexcept {
    add_traceback(init_traceback_name, line);
    Py_CLEAR(started_module);
    return -1;
}

bool set_builtins(PyObject* module) noexcept {
    PyObject* builtins = PyImport_AddModule("builtins");
    return builtins != nullptr && PyObject_SetAttrString(module, "__builtins__", builtins) == 0;
}

/// sys.modules keeps an entry that is already there.
bool enter_module_table(PyObject* module) noexcept {
    PyObject* table = PyImport_GetModuleDict();
    const owned_ref key(PyUnicode_InternFromString(module_path));
    if (!key) return false;
    const int present = PyDict_Contains(table, key.get());
    if (present != 0) return present > 0;
    return PyDict_SetItem(table, key.get(), module) == 0;
}

bool check_builtins() noexcept {
    PyObject* builtins = PyImport_AddModule("builtins");
    if (builtins == nullptr) return false;
    for (const char* name : required_builtins) {
        const owned_ref value(PyObject_GetAttrString(builtins, name));
        if (value) continue;
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        }
        return false;
    }
    return true;
}

bool add_test_dict(PyObject* namespace_dict) noexcept {
    const owned_ref tests(PyDict_New());
    return tests && PyDict_SetItemString(namespace_dict, "__test__", tests.get()) == 0;
}

int exec_module(PyObject* module) noexcept {
    if (started_module != nullptr) {
        if (started_module == module) return 0;
        PyErr_SetString(PyExc_RuntimeError,
                        "Module 'basicrank' has already been imported. Re-initialisation is not "
                        "supported.");
        return -1;
    }
    if (!check_interpreter_version() || !ready_filter_function_type()) return fail_before_start();

    started_module = Py_NewRef(module);
    PyObject* namespace_dict = PyModule_GetDict(module);
    Py_XSETREF(module_namespace, Py_NewRef(namespace_dict));

    const bool prepared = set_builtins(module) && ready_selection_names() && ready_parameter_names() &&
                          enter_module_table(module) && check_builtins() && prepare_registry() &&
                          ready_view_types() && check_type_sizes() && import_engines();
    if (!prepared) return fail_start(setup_line);
    if (!check_numpy_interface()) return fail_start(numpy_interface_line);
    const level_table* level = choose_kernel_level();
    if (level == nullptr) return fail_start(setup_line);
    int failing_line = setup_line;
    if (!register_filters(namespace_dict, *level, failing_line)) return fail_start(failing_line);
    if (!add_test_dict(namespace_dict)) return fail_start(setup_line);
    return 0;
}

PyMethodDef no_methods[] = {{nullptr, nullptr, 0, nullptr}};

PyModuleDef_Slot start_up_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "basicrank",
    .m_doc = nullptr,
    .m_size = 0,
    .m_methods = no_methods,
    .m_slots = start_up_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace vantrel::basicrank

PyMODINIT_FUNC PyInit_basicrank() {
    return PyModuleDef_Init(&vantrel::basicrank::module_definition);
}
