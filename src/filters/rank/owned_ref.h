// A strong reference to an interpreter object, dropped when it goes out of
// scope, so that every early return of a C-API routine releases what it holds.
#pragma once

#include <Python.h>

#include <utility>

namespace vantrel {

/// Owns one strong reference; empty (nullptr) stands for a failed call.
class owned_ref {
public:
    owned_ref() noexcept = default;
    /// Takes over a new reference (or nullptr from a failed call).
    explicit owned_ref(PyObject* object) noexcept : object_(object) {}
    owned_ref(const owned_ref&) = delete;
    owned_ref& operator=(const owned_ref&) = delete;
    owned_ref(owned_ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    owned_ref& operator=(owned_ref&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~owned_ref() { Py_XDECREF(object_); }

    /// Adds a reference to a borrowed object.
    static owned_ref borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return owned_ref(object);
    }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    /// Hands the reference over to the caller.
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }

private:
    PyObject* object_ = nullptr;
};

}  // namespace vantrel
