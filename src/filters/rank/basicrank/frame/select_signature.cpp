#include "frame/select_signature.h"

#include <array>
#include <span>
#include <string_view>

#include "frame/array_view.h"
#include "owned_ref.h"
#include "frame/traceback.h"
#include "frame/view_guard.h"

namespace vantrel::basicrank {
namespace {

/// Every selection error carries this one traceback name, whatever the filter.
constexpr const char* selection_traceback_name = "vantrel.filters.rank.basicrank.select_signature";

/// NumPy's array type: nullptr until the first selection of any filter
/// function, then the type, or None when NumPy could not provide it.
PyObject* numpy_array_type = nullptr;

struct selection_names {
    PyObject* numpy;
    PyObject* ndarray;
    PyObject* dtype;
    PyObject* itemsize;
    PyObject* kind;
    PyObject* ndim;
    PyObject* image;
    PyObject* out;
};
selection_names names{};

using candidate_list = std::span<const element_type* const>;
constexpr std::array image_candidates{&uint8_element, &uint16_element};
constexpr std::array out_candidates{&uint8_element, &uint16_element, &float32_element,
                                    &float64_element};

/// Looks NumPy's array type up once per process; a failure is not reported
/// and leaves None, so that every later selection uses trial views alone.
PyObject* array_type() noexcept {
    if (numpy_array_type != nullptr) return numpy_array_type;
    const owned_ref numpy(PyImport_Import(names.numpy));
    owned_ref type = numpy ? owned_ref(PyObject_GetAttr(numpy.get(), names.ndarray)) : owned_ref();
    PyErr_Clear();
    if (!type || !PyType_Check(type.get())) type = owned_ref::borrow(Py_None);
    // The import may have let another thread store its result first.
    if (numpy_array_type == nullptr) numpy_array_type = type.release();
    return numpy_array_type;
}

/// What NumPy says of an array's elements.
struct numpy_description {
    bool present = false;
    Py_ssize_t itemsize = 0;
    Py_UCS4 kind = 0;
};

bool read_index(PyObject* owner, PyObject* attribute, Py_ssize_t& value) noexcept {
    const owned_ref object(PyObject_GetAttr(owner, attribute));
    if (!object) return false;
    value = PyNumber_AsSsize_t(object.get(), PyExc_OverflowError);
    return !(value == -1 && PyErr_Occurred());
}

bool report_bad_kind(PyObject* kind) noexcept {
    PyErr_Format(PyExc_TypeError, "dtype.kind must be a single character, not %R", kind);
    return false;
}

/// Reads `dtype.itemsize` and `dtype.kind` of a NumPy array; other objects
/// (and an array whose dtype is None) have no description. False on an
/// error, which ends the call.
bool describe(PyObject* argument, PyObject* array_type, numpy_description& description) noexcept {
    if (array_type == Py_None || !PyObject_TypeCheck(argument, reinterpret_cast<PyTypeObject*>(array_type)))
        return true;
    const owned_ref dtype(PyObject_GetAttr(argument, names.dtype));
    if (!dtype) return false;
    if (dtype.get() == Py_None) return true;
    if (!read_index(dtype.get(), names.itemsize, description.itemsize)) return false;
    const owned_ref kind(PyObject_GetAttr(dtype.get(), names.kind));
    if (!kind) return false;
    if (!PyUnicode_Check(kind.get()) || PyUnicode_GetLength(kind.get()) != 1) return report_bad_kind(kind.get());
    description.kind = PyUnicode_ReadChar(kind.get(), 0);
    description.present = true;
    return true;
}

/// The dtype can stand for `type`: same size, and kind "u" or "i" for the
/// unsigned types ("i" is refused once ndim is read), "f" for the real ones.
bool fits(const element_type& type, const numpy_description& description) noexcept {
    if (description.itemsize != type.size) return false;
    if (type.group == 'U') return description.kind == 'u' || description.kind == 'i';
    return description.kind == 'f';
}

/// Names `argument` as one of `candidates` with `axes` axes, or leaves
/// `named` empty; false only on an error that ends the call.
bool classify(PyObject* argument, view_guard::slot slot, candidate_list candidates, int axes,
              PyObject* array_type, int release_site, const element_type*& named) noexcept {
    named = nullptr;
    numpy_description description;
    if (!describe(argument, array_type, description)) return false;
    if (description.present) {
        for (const element_type* type : candidates) {
            if (!fits(*type, description)) continue;
            Py_ssize_t ndim = 0;
            if (!read_index(argument, names.ndim, ndim)) return false;
            if (ndim == axes && (type->group != 'U' || description.kind == 'u')) {
                named = type;
                return true;
            }
            break;  // the candidates' sizes differ: no other one fits
        }
    }
    for (const element_type* type : candidates) {
        if (description.present && type->size != description.itemsize) continue;
        view_guard trial(release_site);
        if (acquire_view(argument, *type, axes, /*writable=*/false, trial[slot])) {
            named = type;
            return true;
        }
        PyErr_Clear();  // a refused trial only means "not this type"
    }
    return true;
}

/// `image` or `out`: the positional argument at `position`, else the
/// keyword argument of that name.
owned_ref take_argument(const filter_identity& filter, PyObject* args, PyObject* kwargs,
                        Py_ssize_t position, PyObject* keyword) noexcept {
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given > position) return owned_ref::borrow(PyTuple_GET_ITEM(args, position));
    if (kwargs != nullptr) {
        PyObject* value = PyDict_GetItemWithError(kwargs, keyword);
        if (value != nullptr || PyErr_Occurred()) return owned_ref::borrow(value);
    }
    PyErr_Format(PyExc_TypeError, "Expected at least %d argument%s, got %zd",
                 filter.dimension == 2 ? 7 : 8, "s", given);
    return {};
}

/// Whether part `position` of `parts`, split at "|", equals `name`.
bool part_equals(std::string_view parts, int position, std::string_view name) noexcept {
    for (int skipped = 0; skipped < position; ++skipped) {
        const size_t bar = parts.find('|');
        if (bar == std::string_view::npos) return false;
        parts.remove_prefix(bar + 1);
    }
    return parts.substr(0, parts.find('|')) == name;
}

/// A key matches when it holds the name of every named slot in its place,
/// once "(" and ")" are stripped from both of its ends. Keys that are not
/// texts (a table changed by its caller) never match.
bool key_matches(PyObject* key, const element_type* image, const element_type* out) noexcept {
    if (!PyUnicode_Check(key)) return false;
    Py_ssize_t length = 0;
    const char* text = PyUnicode_AsUTF8AndSize(key, &length);
    if (text == nullptr) {
        PyErr_Clear();  // lone surrogates: equal to no element type name
        return false;
    }
    std::string_view parts(text, static_cast<size_t>(length));
    const size_t first = parts.find_first_not_of("()");
    parts = first == std::string_view::npos
                ? std::string_view()
                : parts.substr(first, parts.find_last_not_of("()") - first + 1);
    if (image != nullptr && !part_equals(parts, 0, image->name)) return false;
    if (out != nullptr && !part_equals(parts, 1, out->name)) return false;
    return image != nullptr || out != nullptr;
}

PyObject* choose(PyObject* signatures, const element_type* image, const element_type* out) noexcept {
    PyObject* chosen = nullptr;
    int candidates = 0;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(signatures, &position, &key, &value)) {
        if (key_matches(key, image, out) && ++candidates == 1) chosen = value;
    }
    if (candidates == 0) {
        PyErr_SetString(PyExc_TypeError, "No matching signature found");
        return nullptr;
    }
    if (candidates > 1) {
        PyErr_SetString(PyExc_TypeError, "Function call with ambiguous argument types");
        return nullptr;
    }
    return Py_NewRef(chosen);
}

PyObject* select(const filter_identity& filter, PyObject* signatures, PyObject* args,
                 PyObject* kwargs) noexcept {
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) == 0) kwargs = nullptr;
    PyObject* numpy_type = array_type();
    const int line = filter.definition_line;

    const owned_ref image = take_argument(filter, args, kwargs, 0, names.image);
    if (!image) return nullptr;
    const element_type* image_type = nullptr;
    if (!classify(image.get(), view_guard::image, image_candidates, filter.dimension, numpy_type, line, image_type))
        return nullptr;

    const owned_ref out = take_argument(filter, args, kwargs, 3, names.out);
    if (!out) return nullptr;
    const element_type* out_type = nullptr;
    if (!classify(out.get(), view_guard::out, out_candidates, filter.dimension + 1, numpy_type, line, out_type))
        return nullptr;

    return choose(signatures, image_type, out_type);
}

}  // namespace

bool ready_selection_names() noexcept {
    const std::array<std::pair<PyObject**, const char*>, 8> rows{{
        {&names.numpy, "numpy"},
        {&names.ndarray, "ndarray"},
        {&names.dtype, "dtype"},
        {&names.itemsize, "itemsize"},
        {&names.kind, "kind"},
        {&names.ndim, "ndim"},
        {&names.image, "image"},
        {&names.out, "out"},
    }};
    for (const auto& [slot, text] : rows) {
        if (*slot == nullptr && (*slot = PyUnicode_InternFromString(text)) == nullptr) return false;
    }
    return true;
}

PyObject* select_signature(const filter_identity& filter, PyObject* signatures, PyObject* args,
                           PyObject* kwargs) noexcept {
    PyObject* entry = select(filter, signatures, args, kwargs);
    if (entry == nullptr) add_traceback(selection_traceback_name, filter.definition_line);
    return entry;
}

}  // namespace vantrel::basicrank
