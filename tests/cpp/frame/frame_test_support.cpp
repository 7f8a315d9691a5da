/*
 * Gives the frame tests a Python object type whose buffer protocol hands out a hand-written
 * buffer_description over zero-filled bytes, plus a way to read the pending Python error as text.
 * get_buffer fills the view from the object's own copy of the description and counts the export.
 * release_buffer uncounts it and appends the exporter to one release log shared by every exporter,
 * which take_release_log hands over and empties. destroy frees the description and storage that
 * make_exporter allocated.
 */
#include "frame_test_support.h"

#include <cstring>
#include <numeric>
#include <utility>

namespace vantrel::basicrank::testing {
namespace {

// Layout of an exporter: the object header, then a heap copy of the description and the byte
// storage, both owned and deleted in destroy; exports counts views not yet released, request holds
// the flags of the last request.
struct exporter {
    PyObject_HEAD
    buffer_description* description;
    std::vector<char>* storage;
    int exports;
    int request;
};

int get_buffer(PyObject* self, Py_buffer* view, int flags) {
    auto* object = reinterpret_cast<exporter*>(self);
    const buffer_description& d = *object->description;
    // Recorded before the read-only check, so a refused request still shows in last_request.
    object->request = flags;
    if ((flags & PyBUF_WRITABLE) && d.readonly) {
        PyErr_SetString(PyExc_BufferError, "test exporter is read-only");
        // A failed request leaves view->obj null, as the buffer protocol asks of an exporter that
        // returns -1.
        view->obj = nullptr;
        return -1;
    }
    view->buf = object->storage->data();
    view->obj = self;
    // The view holds a reference to the exporter; PyBuffer_Release drops it after calling
    // release_buffer.
    Py_INCREF(self);
    view->len = static_cast<Py_ssize_t>(object->storage->size());
    view->itemsize = d.itemsize;
    view->readonly = d.readonly;
    // ndim follows the shape length even when has_shape is false, so a test can hand out ndim > 0
    // with a null shape.
    view->ndim = static_cast<int>(d.shape.size());
    view->format = const_cast<char*>(d.format.c_str());
    view->shape = d.has_shape ? const_cast<Py_ssize_t*>(d.shape.data()) : nullptr;
    // Empty vectors become null pointers, which the buffer protocol reads as C-contiguous and as
    // no indirection.
    view->strides = d.strides.empty() ? nullptr : const_cast<Py_ssize_t*>(d.strides.data());
    view->suboffsets = d.suboffsets.empty() ? nullptr : const_cast<Py_ssize_t*>(d.suboffsets.data());
    view->internal = nullptr;
    ++object->exports;
    return 0;
}

// One log for all exporters, in release order; it grows until take_release_log empties it.
std::vector<PyObject*> releases;

void release_buffer(PyObject* self, Py_buffer*) {
    --reinterpret_cast<exporter*>(self)->exports;
    releases.push_back(self);
}

void destroy(PyObject* self) {
    auto* object = reinterpret_cast<exporter*>(self);
    delete object->description;
    delete object->storage;
    Py_TYPE(self)->tp_free(self);
}

// Only the get and release slots are filled.
PyBufferProcs buffer_procs = {get_buffer, release_buffer};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject exporter_type = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "frame_tests.exporter",
    .tp_basicsize = sizeof(exporter),
    .tp_dealloc = destroy,
    .tp_as_buffer = &buffer_procs,
    .tp_flags = Py_TPFLAGS_DEFAULT,
};
#pragma GCC diagnostic pop

}  // namespace

// Fetching clears the pending error. For a ValueError raised with the message "x", the result is
// "ValueError: x".
std::string take_error() {
    if (!PyErr_Occurred()) return "";
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalising turns a string value, as set by PyErr_SetString, into an exception instance, so
    // str() gives just the message.
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    // If str() fails, the text is the type name alone.
    if (PyObject* message = PyObject_Str(value)) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(message, &size);
        text += ": " + std::string(utf8, static_cast<size_t>(size));
        Py_DECREF(message);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return text;
}

PyObject* make_exporter(const buffer_description& description) {
    // On a type that is already ready, PyType_Ready does nothing more, so readying it on every
    // call is harmless.
    if (PyType_Ready(&exporter_type) != 0) return nullptr;
    auto* object = PyObject_New(exporter, &exporter_type);
    object->description = new buffer_description(description);
    // The product of the shape is 1 for an empty shape. Shape {4, 5} with itemsize 1 gives 20
    // bytes; strides do not change the size.
    const Py_ssize_t elements = std::accumulate(description.shape.begin(), description.shape.end(),
                                                Py_ssize_t{1}, std::multiplies<>());
    object->storage = new std::vector<char>(static_cast<size_t>(elements * description.itemsize));
    object->exports = 0;
    object->request = 0;
    return reinterpret_cast<PyObject*>(object);
}

// Hands the log over and leaves it empty.
std::vector<PyObject*> take_release_log() { return std::exchange(releases, {}); }

// The cast is unchecked: the argument must come from make_exporter.
int live_exports(PyObject* object) { return reinterpret_cast<exporter*>(object)->exports; }
int last_request(PyObject* object) { return reinterpret_cast<exporter*>(object)->request; }

}  // namespace vantrel::basicrank::testing
