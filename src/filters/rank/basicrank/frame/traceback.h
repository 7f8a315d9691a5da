// Traceback entries that the module adds to a pending error.
#pragma once

namespace vantrel::basicrank {

/// Adds one traceback entry (function name, file "basicrank", line) to the
/// pending error, as a frame with the module's globals.
void add_traceback(const char* function_name, int line) noexcept;

}  // namespace vantrel::basicrank
