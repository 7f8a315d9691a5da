// Reading (and clearing) the interpreter's error indicator after an engine call.
#pragma once

#include <Python.h>

#include <string>

namespace vantrel::engine_tests {

struct python_error {
    PyObject* type = nullptr;  ///< null when no error was set
    std::string message;
};

inline python_error take_error() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    python_error taken;
    taken.type = type;
    if (value != nullptr) {
        if (PyObject* text = PyObject_Str(value)) {
            if (const char* utf8 = PyUnicode_AsUTF8(text)) taken.message = utf8;
            Py_DECREF(text);
        }
    }
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return taken;
}

}  // namespace vantrel::engine_tests
