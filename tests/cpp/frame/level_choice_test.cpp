// The choice of the kernel level at start-up, in the development build that
// lets VANTREL_KERNEL_LEVEL name it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frame_test_support.h"
#include "module/level_choice.h"

namespace vantrel::basicrank::testing {
namespace {

/// Sets VANTREL_KERNEL_LEVEL for one test and restores it after.
class kernel_level_variable {
public:
    // The old value is saved before it is overwritten. A null value unsets the variable, which is
    // not the same as setting it to the empty string.
    explicit kernel_level_variable(const char* value) {
        if (const char* old = std::getenv(name)) saved_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Restores the exact earlier state: the saved value, or no variable at all.
    ~kernel_level_variable() {
        if (had_) setenv(name, saved_.c_str(), 1);
        else unsetenv(name);
    }

private:
    static constexpr const char* name = "VANTREL_KERNEL_LEVEL";
    std::string saved_;
    bool had_ = false;
};

/// Skips a test of the override in a build without it.
#if defined(VANTREL_LEVEL_OVERRIDE)
#define SKIP_WITHOUT_OVERRIDE()
#else
// GTEST_SKIP returns from the test, so this must be the first statement.
#define SKIP_WITHOUT_OVERRIDE() GTEST_SKIP() << "built without VANTREL_LEVEL_OVERRIDE"
#endif

TEST(kernel_level_choice, TakesTheHighestRunnableLevelUnlessOneIsNamed) {
    SKIP_WITHOUT_OVERRIDE();
    // Both an unset variable and an empty value mean that no level is named.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const kernel_level_variable variable(unset);
        EXPECT_EQ(choose_kernel_level(), &highest_runnable_level());
    }
    // Each built level is named in turn. A level this processor can run is chosen; any other gives
    // null and an ImportError.
    for (const level_table* level : built_levels) {
        const kernel_level_variable variable(level->name);
        const level_table* chosen = choose_kernel_level();
        if (level_runs_here(*level)) {
            EXPECT_EQ(chosen, level) << level->name;
        } else {
            EXPECT_EQ(chosen, nullptr) << level->name;
            // take_error clears the error, so the next iteration starts clean.
            EXPECT_EQ(take_error(), std::string("ImportError: VANTREL_KERNEL_LEVEL asks for the kernel level '") +
                                        level->name + "', which this processor cannot run");
        }
    }
    // The first built level must run on any processor that runs the tests.
    EXPECT_TRUE(level_runs_here(*built_levels[0]));
}

TEST(kernel_level_choice, RefusesANameThatIsNoLevel) {
    SKIP_WITHOUT_OVERRIDE();
    // Near misses: an unknown level, a wrong case, a prefix and a trailing blank. Names must match
    // exactly.
    for (const char* name : {"v5", "V4", "level_v4", "baseline "}) {
        const kernel_level_variable variable(name);
        EXPECT_EQ(choose_kernel_level(), nullptr) << name;
        EXPECT_EQ(take_error(), std::string("ImportError: VANTREL_KERNEL_LEVEL names no kernel level of "
                                            "this build: '") + name + "'");
    }
}

}  // namespace
}  // namespace vantrel::basicrank::testing
