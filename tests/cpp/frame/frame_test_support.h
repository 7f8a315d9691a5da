// Helpers for the frame tests: the pending error as text, and an exporter
// whose buffer description each test writes by hand.
#pragma once

#include <Python.h>

#include <string>
#include <vector>

namespace vantrel::basicrank::testing {

/// Type name and message of the pending error ("" when none), which is cleared.
std::string take_error();

/// What the exporter hands out; empty strides or suboffsets stand for none.
struct buffer_description {
    std::string format = "B";
    Py_ssize_t itemsize = 1;
    std::vector<Py_ssize_t> shape;
    std::vector<Py_ssize_t> strides;
    std::vector<Py_ssize_t> suboffsets;
    bool has_shape = true;
    bool readonly = false;
};

/// A new exporter object (new reference) serving `description`; it counts its
/// live exports and records the flags of the last request.
PyObject* make_exporter(const buffer_description& description);
int live_exports(PyObject* exporter);
/// The exporters whose buffers were given back since the last call, in the
/// order of their releases; clears the log.
std::vector<PyObject*> take_release_log();
int last_request(PyObject* exporter);

}  // namespace vantrel::basicrank::testing
