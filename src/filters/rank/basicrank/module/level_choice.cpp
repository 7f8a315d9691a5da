/*
 * Picks the kernel level at start-up: by default the highest level this processor runs. In
 * override builds, a non-empty environment value instead selects a built level by exact name.
 */
#include "module/level_choice.h"

#include <Python.h>

#include <cstdlib>
#include <cstring>

namespace vantrel::basicrank {
namespace {

#if defined(VANTREL_LEVEL_OVERRIDE)
constexpr const char* override_variable = "VANTREL_KERNEL_LEVEL";

// Scans built_levels for the first exact name match. A match this processor cannot run fails
// instead of falling back to another level.
const level_table* requested_level(const char* name) noexcept {
    for (const level_table* level : built_levels) {
        if (std::strcmp(level->name, name) != 0) continue;
        if (level_runs_here(*level)) return level;
        PyErr_Format(PyExc_ImportError,
                     "%s asks for the kernel level '%s', which this processor cannot run",
                     override_variable, name);
        return nullptr;
    }
    PyErr_Format(PyExc_ImportError, "%s names no kernel level of this build: '%.100s'",
                 override_variable, name);
    return nullptr;
}
#endif

}  // namespace

const level_table* choose_kernel_level() noexcept {
#if defined(VANTREL_LEVEL_OVERRIDE)
    const char* name = std::getenv(override_variable);
    // An empty value counts as unset.
    if (name != nullptr && *name != '\0') return requested_level(name);
#endif
    return &highest_runnable_level();
}

}  // namespace vantrel::basicrank
