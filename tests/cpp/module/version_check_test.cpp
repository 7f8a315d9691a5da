// The interpreter version test reads only the first four characters of the
// running version text, and names the running version by its leading part.
#include "module/version_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vantrel::basicrank {
namespace {

struct version_case {
    const char* runtime;
    bool matches;
    const char* prefix;
};

/// Names a case by its version text, so that test names stay the same from
/// run to run (not the raw bytes of the record, which hold addresses).
void PrintTo(const version_case& row, std::ostream* os) { *os << '"' << row.runtime << '"'; }

class runtime_version : public ::testing::TestWithParam<version_case> {};

TEST_P(runtime_version, matches_on_four_characters_and_names_its_leading_part) {
    const version_case& row = GetParam();
    EXPECT_EQ(runtime_version_matches(row.runtime), row.matches);
    char prefix[5];
    runtime_version_prefix(row.runtime, prefix);
    EXPECT_EQ(std::string(prefix), row.prefix);
}

INSTANTIATE_TEST_SUITE_P(
    version_texts, runtime_version,
    ::testing::Values(version_case{"3.10.13 (main, May  9 2026) [GCC 12.2.0]", true, "3.10"},
                      version_case{"3.10", true, "3.10"},
                      version_case{"3.100.1", true, "3.10"},
                      version_case{"3.9.18 (main)", false, "3.9"},
                      version_case{"3.11.4", false, "3.11"},
                      version_case{"3.1", false, "3.1"},
                      version_case{"3.1+", false, "3.1"},
                      version_case{"2.7.18", false, "2.7"},
                      version_case{"3..5", false, "3."},
                      version_case{"", false, ""}));

}  // namespace
}  // namespace vantrel::basicrank
