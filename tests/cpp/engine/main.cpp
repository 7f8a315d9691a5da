// The engine reports errors through the interpreter's error indicator and
// releases the interpreter lock while it runs, so the tests run inside an
// embedded interpreter.
#include <Python.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    Py_InitializeEx(0);
    const int result = RUN_ALL_TESTS();
    Py_FinalizeEx();
    return result;
}
