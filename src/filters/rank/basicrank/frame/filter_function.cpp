#include "frame/filter_function.h"

#include <cstddef>
#include <cstring>

#include "frame/module_state.h"
#include "owned_ref.h"
#include "frame/select_signature.h"

namespace vantrel::basicrank {
namespace {

/// A filter function (with a signature table) or a typed entry (with a
/// routine), or a copy of either bound by attribute access.
struct filter_function {
    PyObject_HEAD
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* dict;
    PyObject* annotations;
    PyObject* globals;
    PyObject* code;
    PyObject* defaults;
    PyObject* kwdefaults;
    PyObject* signatures;   ///< filter functions only
    PyObject* bound_self;   ///< copies bound through an instance
    PyObject* bound_class;  ///< copies bound through a class or an instance: a type
    PyObject* weakrefs;
    const filter_identity* filter;  ///< name, dimension and definition line
    entry_routine routine;          ///< typed entries only
};

/// Every reference a filter object holds, but its weak references.
constexpr PyObject* filter_function::*reference_fields[] = {
    &filter_function::name,        &filter_function::qualname,   &filter_function::module,
    &filter_function::doc,         &filter_function::dict,       &filter_function::annotations,
    &filter_function::globals,     &filter_function::code,       &filter_function::defaults,
    &filter_function::kwdefaults,  &filter_function::signatures, &filter_function::bound_self,
    &filter_function::bound_class,
};

extern PyTypeObject filter_function_type;

PyObject* module_name = nullptr;      ///< "vantrel.filters.rank.basicrank"
PyObject* empty_tuple = nullptr;      ///< the defaults of every filter object
PyObject* name_attribute = nullptr;   ///< "__name__"
PyObject* key_separator = nullptr;    ///< "|"

filter_function* as_function(PyObject* self) noexcept {
    return reinterpret_cast<filter_function*>(self);
}

PyObject*& field_at(PyObject* self, size_t offset) noexcept {
    return *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(self) + offset);
}

/// A new object with every reference empty; not yet tracked by the collector.
filter_function* allocate(const filter_identity& filter, entry_routine routine) noexcept {
    filter_function* function = PyObject_GC_New(filter_function, &filter_function_type);
    if (function == nullptr) return nullptr;
    std::memset(&function->name, 0, sizeof(filter_function) - offsetof(filter_function, name));
    function->filter = &filter;
    function->routine = routine;
    return function;
}

/// The attributes that every filter object starts with.
PyObject* finish(filter_function* function, PyObject* name, PyObject* qualname, PyObject* code) noexcept {
    function->name = Py_NewRef(name);
    function->qualname = Py_NewRef(qualname);
    function->module = Py_NewRef(module_name);
    function->globals = Py_NewRef(module_namespace);
    function->code = Py_NewRef(code);
    function->defaults = Py_NewRef(empty_tuple);
    PyObject_GC_Track(function);
    return reinterpret_cast<PyObject*>(function);
}

/// A copy of `function` bound to `instance` (may be nullptr) and `owner`;
/// it shares the original's attribute dict.
PyObject* bound_copy(filter_function* function, PyObject* instance, PyObject* owner) noexcept {
    if (function->dict == nullptr && (function->dict = PyDict_New()) == nullptr) return nullptr;
    filter_function* copy = allocate(*function->filter, function->routine);
    if (copy == nullptr) return nullptr;
    for (PyObject* filter_function::*field : reference_fields)
        copy->*field = Py_XNewRef(function->*field);
    Py_XSETREF(copy->bound_self, Py_XNewRef(instance));
    Py_XSETREF(copy->bound_class, Py_NewRef(owner));
    PyObject_GC_Track(copy);
    return reinterpret_cast<PyObject*>(copy);
}

/// The positional arguments a bound copy passes on: its instance in front,
/// and the first of them an instance of its class.
owned_ref bound_arguments(const filter_function& function, PyObject* args) noexcept {
    if (function.bound_class == nullptr) return owned_ref::borrow(args);
    owned_ref call_args;
    if (function.bound_self != nullptr) {
        const Py_ssize_t count = PyTuple_GET_SIZE(args);
        call_args = owned_ref(PyTuple_New(count + 1));
        if (!call_args) return {};
        PyTuple_SET_ITEM(call_args.get(), 0, Py_NewRef(function.bound_self));
        for (Py_ssize_t index = 0; index < count; ++index)
            PyTuple_SET_ITEM(call_args.get(), index + 1, Py_NewRef(PyTuple_GET_ITEM(args, index)));
    } else {
        if (PyTuple_GET_SIZE(args) == 0) {
            PyErr_SetString(PyExc_TypeError, "Need at least one argument, 0 given.");
            return {};
        }
        call_args = owned_ref::borrow(args);
    }
    PyObject* first = PyTuple_GET_ITEM(call_args.get(), 0);
    const int is_instance = PyObject_IsInstance(first, function.bound_class);
    if (is_instance < 0) return {};
    if (is_instance == 0) {
        PyErr_Format(PyExc_TypeError, "First argument should be of type %.200s, got %.200s.",
                     reinterpret_cast<PyTypeObject*>(function.bound_class)->tp_name,
                     Py_TYPE(first)->tp_name);
        return {};
    }
    return call_args;
}

PyObject* report_cleared(const filter_function& function) noexcept {
    PyErr_Format(PyExc_TypeError, "filter function %s has lost its signature table",
                 function.filter->name);
    return nullptr;
}

/// The typed entry that a filter function's call runs; nullptr with the
/// error set when there is none.
owned_ref selected_entry(const filter_function& function, PyObject* args, PyObject* kwargs) noexcept {
    if (function.signatures == nullptr) {
        report_cleared(function);
        return {};
    }
    const owned_ref signatures = owned_ref::borrow(function.signatures);
    return owned_ref(select_signature(*function.filter, signatures.get(), args, kwargs));
}

/// A typed entry runs its routine; a filter function selects its typed
/// entry and calls it with the caller's own arguments.
///
/// Not noexcept: a thread that the engine ends with a forced unwind (it took
/// the interpreter lock back during finalisation) passes through here, the
/// only exception that can; what the call holds is forgotten, not released,
/// since the thread no longer holds the lock.
PyObject* call(PyObject* self, PyObject* args, PyObject* kwargs) {
    const filter_function& function = *as_function(self);
    owned_ref call_args = bound_arguments(function, args);
    if (!call_args) return nullptr;
    owned_ref entry;  // a filter function's typed entry; none for a typed entry itself
    if (function.routine == nullptr) {
        entry = selected_entry(function, call_args.get(), kwargs);
        if (!entry) return nullptr;
    }
    try {
        if (function.routine != nullptr)
            return function.routine(*function.filter, call_args.get(), kwargs);
        return PyObject_Call(entry.get(), call_args.get(), kwargs);
    } catch (...) {
        call_args.release();
        entry.release();
        throw;
    }
}

/// A key part: a type by its name, anything else by its text.
PyObject* key_text(PyObject* index) noexcept {
    return PyType_Check(index) ? PyObject_GetAttr(index, name_attribute) : PyObject_Str(index);
}

PyObject* report_indexed_entry() noexcept {
    PyErr_SetString(PyExc_TypeError, "A typed entry cannot be indexed: it has no signature table");
    return nullptr;
}

/// The typed entry under the key that `index` spells, bound as this object is.
PyObject* subscript(PyObject* self, PyObject* index) noexcept {
    filter_function& function = *as_function(self);
    if (function.routine != nullptr) return report_indexed_entry();
    if (function.signatures == nullptr) return report_cleared(function);
    owned_ref key;
    if (PyTuple_Check(index)) {
        const Py_ssize_t count = PyTuple_GET_SIZE(index);
        owned_ref parts(PyTuple_New(count));
        if (!parts) return nullptr;
        for (Py_ssize_t position = 0; position < count; ++position) {
            PyObject* part = key_text(PyTuple_GET_ITEM(index, position));
            if (part == nullptr) return nullptr;
            PyTuple_SET_ITEM(parts.get(), position, part);
        }
        key = owned_ref(PyUnicode_Join(key_separator, parts.get()));
    } else {
        key = owned_ref(key_text(index));
    }
    if (!key) return nullptr;
    owned_ref entry(PyObject_GetItem(function.signatures, key.get()));
    if (!entry || function.bound_class == nullptr || Py_TYPE(entry.get()) != &filter_function_type)
        return entry.release();
    return bound_copy(as_function(entry.get()), function.bound_self, function.bound_class);
}

/// Attribute access through a class binds to the class, through an
/// instance to the instance and its class; a bound copy stays as it is.
PyObject* bind(PyObject* self, PyObject* instance, PyObject* owner) noexcept {
    filter_function& function = *as_function(self);
    if (function.bound_class != nullptr) return Py_NewRef(self);
    if (instance == Py_None) instance = nullptr;
    PyObject* cls = owner != nullptr && PyType_Check(owner) ? owner : nullptr;
    if (instance != nullptr && cls == nullptr) cls = reinterpret_cast<PyObject*>(Py_TYPE(instance));
    if (cls == nullptr) return Py_NewRef(self);
    return bound_copy(&function, instance, cls);
}

/// Pickled by reference: the module and this name.
PyObject* reduce(PyObject* self, PyObject*) noexcept {
    PyObject* qualname = as_function(self)->qualname;
    return Py_NewRef(qualname != nullptr ? qualname : Py_None);
}

PyObject* represent(PyObject* self) noexcept {
    PyObject* name = as_function(self)->name;
    return PyUnicode_FromFormat("<filter_function %S at %p>", name != nullptr ? name : Py_None, self);
}

/// How an attribute field may be set, as the interpreter's functions allow.
struct attribute_rule {
    size_t offset;
    int (*accepts)(PyObject*);  ///< nullptr: any object, deletion included
    bool none_clears;           ///< None and deletion leave the field empty
    const char* refusal;        ///< TypeError text when `accepts` refuses
};

int is_text(PyObject* value) noexcept { return PyUnicode_Check(value); }
int is_tuple(PyObject* value) noexcept { return PyTuple_Check(value); }
int is_dict(PyObject* value) noexcept { return PyDict_Check(value); }

#define VANTREL_FIELD(NAME) offsetof(filter_function, NAME)
attribute_rule name_rule{VANTREL_FIELD(name), is_text, false, "__name__ must be set to a string object"};
attribute_rule qualname_rule{VANTREL_FIELD(qualname), is_text, false,
                             "__qualname__ must be set to a string object"};
attribute_rule doc_rule{VANTREL_FIELD(doc), nullptr, false, nullptr};
attribute_rule module_rule{VANTREL_FIELD(module), nullptr, false, nullptr};
attribute_rule defaults_rule{VANTREL_FIELD(defaults), is_tuple, true,
                             "__defaults__ must be set to a tuple object"};
attribute_rule kwdefaults_rule{VANTREL_FIELD(kwdefaults), is_dict, true,
                               "__kwdefaults__ must be set to a dict object"};
attribute_rule annotations_rule{VANTREL_FIELD(annotations), is_dict, true,
                                "__annotations__ must be set to a dict object"};
attribute_rule code_field{VANTREL_FIELD(code), nullptr, false, nullptr};
attribute_rule globals_field{VANTREL_FIELD(globals), nullptr, false, nullptr};
attribute_rule signatures_field{VANTREL_FIELD(signatures), nullptr, false, nullptr};
attribute_rule self_field{VANTREL_FIELD(bound_self), nullptr, false, nullptr};
#undef VANTREL_FIELD

/// The field's object, or None when it is empty.
PyObject* get_field(PyObject* self, void* closure) noexcept {
    PyObject* value = field_at(self, static_cast<attribute_rule*>(closure)->offset);
    return Py_NewRef(value != nullptr ? value : Py_None);
}

int set_field(PyObject* self, PyObject* value, void* closure) noexcept {
    const attribute_rule& rule = *static_cast<attribute_rule*>(closure);
    if (rule.none_clears && value == Py_None) value = nullptr;
    const bool refused =
        rule.accepts != nullptr && (value != nullptr ? !rule.accepts(value) : !rule.none_clears);
    if (refused) {
        PyErr_SetString(PyExc_TypeError, rule.refusal);
        return -1;
    }
    Py_XSETREF(field_at(self, rule.offset), Py_XNewRef(value));
    return 0;
}

/// Like a function's: an empty dict appears at the first read.
PyObject* get_annotations(PyObject* self, void*) noexcept {
    filter_function& function = *as_function(self);
    if (function.annotations == nullptr && (function.annotations = PyDict_New()) == nullptr)
        return nullptr;
    return Py_NewRef(function.annotations);
}

PyObject* get_none(PyObject*, void*) noexcept { return Py_NewRef(Py_None); }

int traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    const filter_function& function = *as_function(self);
    for (PyObject* filter_function::*field : reference_fields) Py_VISIT(function.*field);
    return 0;
}

int clear(PyObject* self) noexcept {
    filter_function& function = *as_function(self);
    for (PyObject* filter_function::*field : reference_fields) Py_CLEAR(function.*field);
    return 0;
}

void destroy(PyObject* self) noexcept {
    PyObject_GC_UnTrack(self);
    if (as_function(self)->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    clear(self);
    PyObject_GC_Del(self);
}

// Designated initializers leave every other slot zero, as intended.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyMappingMethods mapping_methods = {.mp_subscript = subscript};

PyMethodDef methods[] = {
    {"__reduce__", reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef attributes[] = {
    {"__name__", get_field, set_field, nullptr, &name_rule},
    {"__qualname__", get_field, set_field, nullptr, &qualname_rule},
    {"__doc__", get_field, set_field, nullptr, &doc_rule},
    {"__module__", get_field, set_field, nullptr, &module_rule},
    {"__defaults__", get_field, set_field, nullptr, &defaults_rule},
    {"__kwdefaults__", get_field, set_field, nullptr, &kwdefaults_rule},
    {"__annotations__", get_annotations, set_field, nullptr, &annotations_rule},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {"__code__", get_field, nullptr, nullptr, &code_field},
    {"__globals__", get_field, nullptr, nullptr, &globals_field},
    {"__signatures__", get_field, nullptr, nullptr, &signatures_field},
    {"__self__", get_field, nullptr, nullptr, &self_field},
    {"__closure__", get_none, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject filter_function_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "vantrel.filters.rank.basicrank.filter_function",
    .tp_basicsize = sizeof(filter_function),
    .tp_dealloc = destroy,
    .tp_repr = represent,
    .tp_as_mapping = &mapping_methods,
    .tp_call = call,
    .tp_getattro = PyObject_GenericGetAttr,
    .tp_setattro = PyObject_GenericSetAttr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
    .tp_doc = nullptr,
    .tp_traverse = traverse,
    .tp_clear = clear,
    .tp_weaklistoffset = offsetof(filter_function, weakrefs),
    .tp_methods = methods,
    .tp_getset = attributes,
    .tp_descr_get = bind,
    .tp_dictoffset = offsetof(filter_function, dict),
};
#pragma GCC diagnostic pop

/// Creates `slot` once; start-up may run again after a failed attempt.
bool make_once(PyObject*& slot, PyObject* (*make)(const char*), const char* text) noexcept {
    if (slot == nullptr) slot = make(text);
    return slot != nullptr;
}

}  // namespace

bool ready_filter_function_type() noexcept {
    if (PyType_Ready(&filter_function_type) < 0) return false;
    if (empty_tuple == nullptr && (empty_tuple = PyTuple_New(0)) == nullptr) return false;
    return make_once(module_name, PyUnicode_InternFromString, module_path) &&
           make_once(name_attribute, PyUnicode_InternFromString, "__name__") &&
           make_once(key_separator, PyUnicode_InternFromString, "|");
}

PyObject* new_typed_entry(const filter_identity& filter, entry_routine routine, PyObject* name,
                          PyObject* qualname, PyObject* code) noexcept {
    filter_function* entry = allocate(filter, routine);
    if (entry == nullptr) return nullptr;
    return finish(entry, name, qualname, code);
}

PyObject* new_filter_function(const filter_identity& filter, PyObject* signatures, PyObject* name,
                              PyObject* code) noexcept {
    filter_function* function = allocate(filter, nullptr);
    if (function == nullptr) return nullptr;
    function->signatures = Py_NewRef(signatures);
    return finish(function, name, name, code);
}

}  // namespace vantrel::basicrank
