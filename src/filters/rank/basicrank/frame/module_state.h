// Process-wide state that start-up writes once and filter calls only read.
#pragma once

#include <Python.h>

#include "engine_interface.h"

namespace vantrel::basicrank {

inline constexpr const char* module_path = "vantrel.filters.rank.basicrank";

/// The module's namespace dict, globals of traceback frames; start-up keeps
/// a strong reference to it.
/// Set by start-up before any filter object exists.
extern PyObject* module_namespace;

/// The engine variants, imported by start-up from the engines' `engine_exports`.
template <int Dim, class Image, class Out>
inline engine_fn<Dim, Image, Out> imported_engine = nullptr;

}  // namespace vantrel::basicrank
