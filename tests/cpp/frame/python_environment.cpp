// The frame reports through the interpreter: its tests run inside one.
#include <Python.h>
#include <gtest/gtest.h>

#include "frame/array_view.h"

namespace {

class python_environment : public ::testing::Environment {
public:
    void SetUp() override {
        Py_InitializeEx(0);
        ASSERT_TRUE(vantrel::basicrank::ready_view_types());
    }
    void TearDown() override { Py_FinalizeEx(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new python_environment);
    return RUN_ALL_TESTS();
}
