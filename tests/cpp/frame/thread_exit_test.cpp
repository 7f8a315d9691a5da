// A thread that takes the interpreter lock back while the interpreter is
// finalising is ended by a forced unwind (pthread_exit) from inside the engine
// call. The typed entry's object and routine must let that unwind pass, and
// forget what they hold rather than release it: the thread no longer holds
// the lock, and the interpreter may be gone.
#include <Python.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <utility>

#include "engine_interface.h"
#include "frame/filter_function.h"
#include "frame/kernel_levels.h"
#include "frame/module_state.h"
#include "frame_test_support.h"

namespace vantrel::basicrank::testing {
namespace {

int ended_by_exit;  ///< its address is the value the ended thread returns

/// Stands in for the engine: gives the lock up and ends the thread, as the
/// interpreter does to a thread that takes it back during finalisation.
void end_thread_without_lock(kernel_fn<uint8_t, uint8_t>, array_view, array_view, array_view,
                             array_view, int8_t, int8_t, double, double, Py_ssize_t, Py_ssize_t,
                             Py_ssize_t) {
    PyEval_SaveThread();
    pthread_exit(&ended_by_exit);
}

using entry_call_arguments = std::pair<PyObject*, PyObject*>;  ///< (callable, args)

void* call_holding_lock(void* call) {
    PyGILState_Ensure();
    const auto& [callable, args] = *static_cast<entry_call_arguments*>(call);
    PyObject_Call(callable, args, nullptr);
    return nullptr;
}

TEST(thread_ended_in_engine_call, UnwindsThroughTheEntryAndReleasesNothing) {
    ASSERT_TRUE(ready_filter_function_type()) << take_error();
    if (module_namespace == nullptr) module_namespace = PyDict_New();
    buffer_description plane;
    plane.shape = {4, 5};
    buffer_description planes = plane;
    planes.shape.push_back(1);
    PyObject* image = make_exporter(plane);
    PyObject* footprint = make_exporter(plane);
    PyObject* out = make_exporter(planes);
    PyObject* args = Py_BuildValue("(OOOOiii)", image, footprint, Py_None, out, 0, 0, 256);
    PyObject* name = PyUnicode_FromString("_autolevel[uint8_t|uint8_t]");
    static const filter_identity identity{"_autolevel", "test._autolevel", 2, 1};
    const entry_routine routine =
        highest_runnable_level().bindings[0]->entries(2)[key_index<uint8_t, uint8_t>()];
    PyObject* entry = new_typed_entry(identity, routine, name, name, Py_None);
    ASSERT_NE(entry, nullptr) << take_error();

    const auto engine = std::exchange(imported_engine<2, uint8_t, uint8_t>, &end_thread_without_lock);
    take_release_log();
    const Py_ssize_t args_references = Py_REFCNT(args);
    entry_call_arguments call{entry, args};
    pthread_t thread;
    void* ended_with = nullptr;
    Py_BEGIN_ALLOW_THREADS
    if (pthread_create(&thread, nullptr, call_holding_lock, &call) == 0)
        pthread_join(thread, &ended_with);
    Py_END_ALLOW_THREADS
    imported_engine<2, uint8_t, uint8_t> = engine;

    EXPECT_EQ(ended_with, &ended_by_exit);
    EXPECT_TRUE(take_release_log().empty());
    for (PyObject* exporter : {image, footprint, out}) EXPECT_EQ(live_exports(exporter), 1);
    // The call's own reference to its arguments is forgotten, not dropped.
    EXPECT_EQ(Py_REFCNT(args), args_references + 1);
}

}  // namespace
}  // namespace vantrel::basicrank::testing
