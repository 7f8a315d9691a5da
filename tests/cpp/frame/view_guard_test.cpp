// The guard of a call's views gives them back in slot order (image,
// footprint, mask, out) whatever order they were acquired in and however
// many were, when it goes out of scope.
#include <gtest/gtest.h>

#include <vector>

#include "frame/array_view.h"
#include "frame/view_guard.h"
#include "frame_test_support.h"

namespace vantrel::basicrank::testing {
namespace {

struct guard_case {
    const char* label;
    std::vector<int> acquired;  ///< slots, in the order they are acquired
    std::vector<int> released;  ///< slots, in the order they must be released
};

void PrintTo(const guard_case& c, std::ostream* os) { *os << c.label; }

const guard_case guard_cases[] = {
    {"all four, acquired in slot order", {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"all four, acquired in reverse", {3, 2, 1, 0}, {0, 1, 2, 3}},
    {"an exit after the footprint", {0, 1}, {0, 1}},
    {"out and image only", {3, 0}, {0, 3}},
};

class view_guard_release : public ::testing::TestWithParam<guard_case> {};

TEST_P(view_guard_release, GivesTheViewsBackInSlotOrder) {
    buffer_description description;
    description.shape = {2, 3};
    PyObject* exporters[4];
    for (PyObject*& exporter : exporters) exporter = make_exporter(description);
    take_release_log();
    {
        view_guard guard(__LINE__);
        for (int slot : GetParam().acquired)
            ASSERT_TRUE(acquire_view(exporters[slot], uint8_element, 2, true, guard[slot])) << take_error();
        EXPECT_TRUE(take_release_log().empty());
    }
    std::vector<PyObject*> expected;
    for (int slot : GetParam().released) expected.push_back(exporters[slot]);
    EXPECT_EQ(take_release_log(), expected);
    for (PyObject* exporter : exporters) {
        EXPECT_EQ(live_exports(exporter), 0);
        Py_DECREF(exporter);
    }
}

INSTANTIATE_TEST_SUITE_P(table, view_guard_release, ::testing::ValuesIn(guard_cases),
                         [](const auto& info) { return std::string("case") + std::to_string(info.index); });

}  // namespace
}  // namespace vantrel::basicrank::testing
