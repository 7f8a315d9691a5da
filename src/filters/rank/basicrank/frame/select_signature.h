// The selection step of a filter function: names the element types of
// `image` and `out` and picks the typed entry of that signature key.
#pragma once

#include <Python.h>

#include "frame/filter_identity.h"

namespace vantrel::basicrank {

/// Creates the names that the selection looks up (start-up).
bool ready_selection_names() noexcept;

/// The value of `signatures` under the one key that matches `image` and
/// `out` of the call (`kwargs` may be nullptr); new reference, or nullptr
/// with the error and the selection's traceback entry set.
PyObject* select_signature(const filter_identity& filter, PyObject* signatures, PyObject* args,
                           PyObject* kwargs) noexcept;

}  // namespace vantrel::basicrank
