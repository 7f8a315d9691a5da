/*
 * Attaches a frame, named by the caller and placed in file "basicrank" at the given line, to the
 * traceback of the pending error.
 */
#include "frame/traceback.h"

#include <Python.h>
#include <frameobject.h>

#include "frame/module_state.h"

namespace vantrel::basicrank {

void add_traceback(const char* function_name, int line) noexcept {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);  // the entry's own objects must not see the error
    PyCodeObject* code = PyCode_NewEmpty("basicrank", function_name, line);
    PyFrameObject* frame =
        code != nullptr ? PyFrame_New(PyThreadState_Get(), code, module_namespace, nullptr) : nullptr;
    PyErr_Restore(type, value, traceback);
    // If either object could not be made, the error stays pending without the entry.
    if (frame != nullptr) PyTraceBack_Here(frame);
    Py_XDECREF(frame);
    Py_XDECREF(code);
}

}  // namespace vantrel::basicrank
