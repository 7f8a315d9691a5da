/*
 * Builds the per-filter Python objects once at start-up, then registers each filter into the
 * module namespace. registry_rows is expanded from the filter-list macro, so a row index matches
 * filter-list order and also indexes filter_names and code_objects. prepare_registry must run
 * before register_filters, which reads those arrays and signature_keys. For each filter,
 * register_filter creates one typed entry per signature key in a fresh dict, wraps that dict in a
 * filter function, and stores the function under the interned filter name.
 */
#include "module/registry.h"

#include <array>

#include "engine_interface.h"
#include "filters/filter_list.h"
#include "frame/filter_function.h"
#include "frame/filter_identity.h"
#include "owned_ref.h"

namespace vantrel::basicrank {
namespace {

// The qualified name joins the module path to NAME by string-literal concatenation, so NAME must
// be a literal.
#define VANTREL_IDENTITY(NAME, DIMENSION, LINE) \
    filter_identity { NAME, "vantrel.filters.rank.basicrank." NAME, DIMENSION, LINE }
// Each expansion yields one identity followed by a comma, which together form the array's
// initializer.
#define VANTREL_ROW(BINDING, NAME, DIMENSION, LINE) VANTREL_IDENTITY(NAME, DIMENSION, LINE),

/// The identity of every filter, in filter-list order. The identities live
/// for the process: every filter object points at its row.
constexpr std::array<filter_identity, filter_count> registry_rows{
    VANTREL_FILTER_LIST(VANTREL_ROW)};

#undef VANTREL_ROW
#undef VANTREL_IDENTITY

/// Objects built once per start-up and kept for the process.
std::array<PyObject*, key_count> signature_keys{};  ///< "uint8_t|uint8_t", ... in key order
// Indexed by registry row. A later start-up replaces these through Py_XSETREF, which drops the old
// reference.
std::array<PyObject*, filter_count> filter_names{};
std::array<PyObject*, filter_count> code_objects{};

bool make_signature_keys() noexcept {
    bool made = true;
    for_each_key([&]<class Image, class Out>(int index) {
        // Keys made by an earlier start-up are kept. After the first failure, the remaining keys
        // are skipped.
        if (!made || signature_keys[index] != nullptr) return;
        PyObject* key = PyUnicode_FromFormat("%s|%s", type_name<Image>, type_name<Out>);
        if (key != nullptr) PyUnicode_InternInPlace(&key);
        // A failed format leaves the slot null, so a later start-up retries it.
        signature_keys[index] = key;
        made = key != nullptr;
    });
    return made;
}

/// The argument names of a 2-D or a 3-D filter, in call order.
PyObject* make_argument_names(int dimension) noexcept {
    // The tuple sizes, 7 and 8, become the code object's argument count.
    return dimension == 2
               ? Py_BuildValue("(sssssss)", "image", "footprint", "mask", "out", "shift_x", "shift_y",
                               "n_bins")
               : Py_BuildValue("(ssssssss)", "image", "footprint", "mask", "out", "shift_x",
                               "shift_y", "shift_z", "n_bins");
}

/// Describes the filter's parameters for introspection; no code runs from it.
PyObject* make_code_object(const filter_identity& filter, PyObject* name, PyObject* argument_names,
                           PyObject* file_name, PyObject* empty_bytes, PyObject* empty_tuple) noexcept {
    const int argument_count = static_cast<int>(PyTuple_GET_SIZE(argument_names));
    // argcount and nlocals are both the name count, with no positional-only or keyword-only
    // arguments and empty bytecode. The names therefore serve as varnames for introspection, and
    // the first line is the filter's definition line.
    return reinterpret_cast<PyObject*>(PyCode_NewWithPosOnlyArgs(
        argument_count, 0, 0, argument_count, 0, CO_OPTIMIZED | CO_NEWLOCALS, empty_bytes,
        empty_tuple, empty_tuple, argument_names, empty_tuple, empty_tuple, file_name, name,
        filter.definition_line, empty_bytes));
}

/// The filter's typed entries under their keys, then its filter function in
/// the namespace; on failure nothing of the filter stays in the namespace.
bool register_filter(size_t row, const filter_entries& entries, PyObject* namespace_dict) noexcept {
    const filter_identity& filter = registry_rows[row];
    PyObject* name = filter_names[row];
    PyObject* code = code_objects[row];
    // A fresh table per filter. If any step fails it is dropped together with the entries made so
    // far, so nothing reaches the namespace.
    const owned_ref signatures(PyDict_New());
    if (!signatures) return false;
    for (int key = 0; key < key_count; ++key) {
        // Entry names look like the filter name followed by the key in brackets, for example
        // name[uint8_t|uint8_t].
        const owned_ref entry_name(PyUnicode_FromFormat("%U[%U]", name, signature_keys[key]));
        if (!entry_name) return false;
        // entries[key] pairs with signature_keys[key]: both are indexed in key order.
        const owned_ref entry(new_typed_entry(filter, entries[key], entry_name.get(), name, code));
        if (!entry || PyDict_SetItem(signatures.get(), signature_keys[key], entry.get()) < 0)
            return false;
    }
    const owned_ref function(new_filter_function(filter, signatures.get(), name, code));
    return function && PyDict_SetItem(namespace_dict, name, function.get()) == 0;
}

}  // namespace

bool prepare_registry() noexcept {
    // Keys come first, because register_filter reads them for every filter.
    if (!make_signature_keys()) return false;
    const owned_ref file_name(PyUnicode_FromString("filters/rank/basicrank"));
    const owned_ref empty_bytes(PyBytes_FromStringAndSize(nullptr, 0));
    const owned_ref empty_tuple(PyTuple_New(0));
    const owned_ref names_2d(make_argument_names(2));
    const owned_ref names_3d(make_argument_names(3));
    // One check covers all five objects; any null returns with its error set.
    if (!file_name || !empty_bytes || !empty_tuple || !names_2d || !names_3d) return false;
    for (size_t row = 0; row < filter_count; ++row) {
        const filter_identity& filter = registry_rows[row];
        PyObject* name = PyUnicode_InternFromString(filter.name);
        if (name == nullptr) return false;
        Py_XSETREF(filter_names[row], name);
        PyObject* code = make_code_object(filter, name, filter.dimension == 2 ? names_2d.get() : names_3d.get(),
                                          file_name.get(), empty_bytes.get(), empty_tuple.get());
        // An early return leaves the rows already built in place; a later start-up replaces them.
        if (code == nullptr) return false;
        Py_XSETREF(code_objects[row], code);
    }
    return true;
}

bool register_filters(PyObject* namespace_dict, const level_table& level, int& failing_line) noexcept {
    for (size_t row = 0; row < filter_count; ++row) {
        // The level's bindings are indexed by the same row as registry_rows, so its table must
        // follow filter-list order.
        const filter_binding& binding = *level.bindings[row];
        if (!register_filter(row, binding.entries(registry_rows[row].dimension), namespace_dict)) {
            // Only the first failing filter is reported. Filters registered before it stay in the
            // namespace.
            failing_line = registry_rows[row].definition_line;
            return false;
        }
    }
    return true;
}

}  // namespace vantrel::basicrank
