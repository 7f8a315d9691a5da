// The test of the running interpreter against the one the module is built for.
#pragma once

namespace vantrel::basicrank {

/// Whether the interpreter version text `runtime` (as Py_GetVersion gives
/// it) begins with the built-for version, "3.10"; nothing after its first
/// four characters is looked at.
bool runtime_version_matches(const char* runtime) noexcept;

/// The leading part of `runtime` that names its version: at most four
/// characters, digits and the first full stop ("3.9" of "3.9.18").
void runtime_version_prefix(const char* runtime, char (&prefix)[5]) noexcept;

/// Issues a RuntimeWarning when the running interpreter is another version;
/// false, with the error set, when the warning is raised as an error.
bool check_interpreter_version() noexcept;

}  // namespace vantrel::basicrank
