// A thread that takes the interpreter lock back while the interpreter is
// finalising is ended by a forced unwind (pthread_exit) from inside the engine
// call. The filter function's object, the typed entry's object and its routine
// must let that unwind pass, and forget what they hold rather than release it:
// the thread no longer holds the lock, and the interpreter may be gone.
#include <Python.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine_interface.h"
#include "frame/filter_function.h"
#include "frame/kernel_levels.h"
#include "frame/module_state.h"
#include "frame/select_signature.h"
#include "frame_test_support.h"

namespace vantrel::basicrank::testing {
namespace {

int ended_by_exit;  ///< its address is the value the ended thread returns

/// Views released while the call ran up to the engine (the filter function's
/// trial views during selection); the engine stand-in clears the log.
std::vector<PyObject*> released_before_engine;

/// Stands in for the engine: gives the lock up and ends the thread, as the
/// interpreter does to a thread that takes it back during finalisation.
void end_thread_without_lock(kernel_fn<uint8_t, uint8_t>, array_view, array_view, array_view,
                             array_view, int8_t, int8_t, double, double, Py_ssize_t, Py_ssize_t,
                             Py_ssize_t) {
    released_before_engine = take_release_log();
    PyEval_SaveThread();
    pthread_exit(&ended_by_exit);
}

using call_arguments = std::pair<PyObject*, PyObject*>;  ///< (callable, args)

void* call_holding_lock(void* call) {
    PyGILState_Ensure();
    const auto& [callable, args] = *static_cast<call_arguments*>(call);
    PyObject_Call(callable, args, nullptr);
    return nullptr;
}

/// A 2-D uint8 call of `_autolevel[uint8_t|uint8_t]` on exporters that count
/// their live exports and log their releases, run on a thread of its own with
/// the engine replaced by end_thread_without_lock.
class thread_ended_in_engine_call : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ready_filter_function_type()) << take_error();
        ASSERT_TRUE(ready_selection_names()) << take_error();
        if (module_namespace == nullptr) module_namespace = PyDict_New();
        buffer_description plane;
        plane.shape = {4, 5};
        buffer_description planes = plane;
        planes.shape.push_back(1);
        exporters = {make_exporter(plane), make_exporter(plane), make_exporter(planes)};
        args = Py_BuildValue("(OOOOiii)", exporters[0], exporters[1], Py_None, exporters[2], 0, 0,
                             256);
        PyObject* name = PyUnicode_FromString("_autolevel[uint8_t|uint8_t]");
        const entry_routine routine =
            highest_runnable_level().bindings[0]->entries(2)[key_index<uint8_t, uint8_t>()];
        entry = new_typed_entry(identity, routine, name, name, Py_None);
        ASSERT_NE(entry, nullptr) << take_error();
    }

    /// What the thread returned when it ended.
    void* run_on_own_thread(PyObject* callable) {
        const auto engine =
            std::exchange(imported_engine<2, uint8_t, uint8_t>, &end_thread_without_lock);
        take_release_log();
        released_before_engine.clear();
        call_arguments call{callable, args};
        pthread_t thread;
        void* ended_with = nullptr;
        Py_BEGIN_ALLOW_THREADS
        if (pthread_create(&thread, nullptr, call_holding_lock, &call) == 0)
            pthread_join(thread, &ended_with);
        Py_END_ALLOW_THREADS
        imported_engine<2, uint8_t, uint8_t> = engine;
        return ended_with;
    }

    /// The engine was reached, the thread ended there, and no view it held
    /// was released on the way out.
    void expect_ended_in_engine_releasing_nothing(void* ended_with) {
        EXPECT_EQ(ended_with, &ended_by_exit);
        EXPECT_TRUE(take_release_log().empty());
        for (PyObject* exporter : exporters) EXPECT_EQ(live_exports(exporter), 1);
    }

    static inline const filter_identity identity{"_autolevel", "test._autolevel", 2, 1};
    std::vector<PyObject*> exporters;  ///< image, footprint, out
    PyObject* args = nullptr;
    PyObject* entry = nullptr;
};

TEST_F(thread_ended_in_engine_call, UnwindsThroughTheEntryAndReleasesNothing) {
    const Py_ssize_t args_references = Py_REFCNT(args);

    expect_ended_in_engine_releasing_nothing(run_on_own_thread(entry));
    // The entry's own reference to its arguments is forgotten, not dropped.
    EXPECT_EQ(Py_REFCNT(args), args_references + 1);
}

TEST_F(thread_ended_in_engine_call, UnwindsThroughTheFilterFunctionAndReleasesNothing) {
    PyObject* signatures = Py_BuildValue("{sO}", "uint8_t|uint8_t", entry);
    ASSERT_NE(signatures, nullptr) << take_error();
    PyObject* name = PyUnicode_FromString("_autolevel");
    PyObject* function = new_filter_function(identity, signatures, name, Py_None);
    ASSERT_NE(function, nullptr) << take_error();
    const Py_ssize_t args_references = Py_REFCNT(args);
    const Py_ssize_t entry_references = Py_REFCNT(entry);

    expect_ended_in_engine_releasing_nothing(run_on_own_thread(function));
    // The selection's trial views were released while the lock was held.
    EXPECT_FALSE(released_before_engine.empty());
    // The filter function's reference to the entry it selected, and both
    // objects' references to the arguments, are forgotten, not dropped.
    EXPECT_EQ(Py_REFCNT(entry), entry_references + 1);
    EXPECT_EQ(Py_REFCNT(args), args_references + 2);
}

}  // namespace
}  // namespace vantrel::basicrank::testing
