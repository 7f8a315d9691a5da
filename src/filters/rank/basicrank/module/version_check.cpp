/*
 * Compares the running interpreter's version text with the major.minor version the module was
 * compiled against. On a mismatch it issues a RuntimeWarning naming both versions and the module
 * path. check_interpreter_version drives the other two: runtime_version_matches makes the
 * decision, and runtime_version_prefix only cuts the runtime text down for the message.
 */
#include "module/version_check.h"

#include <Python.h>

#include <cstdio>
#include <cstring>

#include "frame/module_state.h"

namespace vantrel::basicrank {
namespace {

struct built_version {
    char text[5];
};

built_version built_for() noexcept {
    built_version version{};
    std::snprintf(version.text, sizeof version.text, "%d.%d", PY_MAJOR_VERSION, PY_MINOR_VERSION);
    return version;
}

}  // namespace

bool runtime_version_matches(const char* runtime) noexcept {
    return std::strncmp(runtime, built_for().text, 4) == 0;
}

void runtime_version_prefix(const char* runtime, char (&prefix)[5]) noexcept {
    size_t length = 0;
    bool seen_dot = false;
    // At most four characters are kept, so that the prefix plus its terminator fits in five bytes.
    // "3.10.4 ..." stops at length 4 as "3.10". "3.9.18" breaks at its second full stop, giving
    // "3.9".
    for (; length < 4; ++length) {
        const char character = runtime[length];
        if (character == '.' && !seen_dot) {
            seen_dot = true;
            continue;
        }
        if (character < '0' || character > '9') break;
    }
    std::memcpy(prefix, runtime, length);
    prefix[length] = '\0';
}

bool check_interpreter_version() noexcept {
    const char* runtime = Py_GetVersion();
    if (runtime_version_matches(runtime)) return true;
    char prefix[5];
    runtime_version_prefix(runtime, prefix);
    char message[200];
    std::snprintf(message, sizeof message,
                  "compiletime version %s of module '%.100s' does not match runtime version %s",
                  built_for().text, module_path, prefix);
    // PyErr_WarnEx returns -1 when a warnings filter turns the warning into an exception. The
    // caller then gets false, with that error set.
    return PyErr_WarnEx(PyExc_RuntimeWarning, message, 1) == 0;
}

}  // namespace vantrel::basicrank
