// The format reader: which struct-syntax texts describe exactly one element
// of a slot's element type, and the message for each that does not.
#include <gtest/gtest.h>

#include <string>

#include "frame/buffer_format.h"
#include "frame_test_support.h"

namespace vantrel::basicrank::testing {
namespace {

// One table row. An empty error means check_buffer_format must return true and leave no error
// pending.
struct format_case {
    const char* format;
    const element_type* type;
    std::string error;  ///< "" when the format is accepted
};

/// Control characters as \xNN, so that test names stay on one line.
void PrintTo(const format_case& c, std::ostream* os) {
    *os << '"';
    // Reads up to the terminating NUL. A character below the blank is printed as \x and two hex
    // digits, so a tab (9) prints as \x09 and a carriage return (13) as \x0d.
    for (const char* at = c.format; *at != '\0'; ++at) {
        if (*at >= ' ') *os << *at;
        else *os << "\\x" << "0123456789abcdef"[*at / 16] << "0123456789abcdef"[*at % 16];
    }
    *os << "\" as " << c.type->name;
}

// Rows append "expected X but got Y". "end" as the expected side means the element was already
// matched and more followed it; as the got side, it means the text ran out before any element.
const std::string mismatch = "ValueError: Buffer dtype mismatch, expected ";
// Rows append the character that was not understood, quoted and in parentheses.
const std::string not_understood = "ValueError: Does not understand character buffer dtype format string ";

// Worked cases: "2B" matches the element once and then reports the second B as extra, while "0B"
// consumes nothing and reaches the end. The huge repeat count before T{x} stops at the largest
// int64 offset. The "(2" row builds its string with an explicit length of 54, so it keeps the
// embedded NUL that the const char* constructor would cut off.
const format_case format_cases[] = {
    // Codes against each element type.
    {"B", &uint8_element, ""},
    {"?", &uint8_element, ""},
    {"c", &uint8_element, ""},
    {"b", &uint8_element, mismatch + "'uint8_t' but got 'signed char'"},
    {"s", &uint8_element, mismatch + "'uint8_t' but got a string"},
    {"H", &uint16_element, ""},
    {"h", &uint16_element, mismatch + "'uint16_t' but got 'short'"},
    {"e", &uint16_element, not_understood + "('e')"},
    {"f", &float32_element, ""},
    {"i", &float32_element, mismatch + "'float32_t' but got 'int'"},
    {"=l", &float32_element, mismatch + "'float32_t' but got 'long'"},
    {"d", &float64_element, ""},
    {"f", &float64_element, mismatch + "'float64_t' but got 'float'"},
    {"q", &float64_element, mismatch + "'float64_t' but got 'long long'"},
    {"O", &float64_element, mismatch + "'float64_t' but got Python object"},
    {"Zf", &float64_element, mismatch + "'float64_t' but got 'complex float'"},
    {"Zd", &float64_element, mismatch + "'float64_t' but got 'complex double'"},
    {"g", &float64_element, mismatch + "'float64_t' but got 'long double'"},
    {"=g", &float64_element, mismatch + "'float64_t' but got 'long double'"},
    {"b", &char_element, ""},
    {"B", &char_element, ""},
    {"?", &char_element, ""},
    {"c", &char_element, ""},
    {"s", &char_element, ""},
    {"p", &char_element, ""},
    {"d", &char_element, mismatch + "'char' but got 'double'"},
    {"Zg", &char_element, mismatch + "'char' but got 'complex long double'"},
    // Byte order and size marks, blanks.
    {"<H", &uint16_element, ""},
    {"=H", &uint16_element, ""},
    {"@H", &uint16_element, ""},
    {"^H", &uint16_element, ""},
    {" \r\nH\n", &uint16_element, ""},
    {">H", &uint16_element, "ValueError: Big-endian buffer not supported on little-endian compiler"},
    {"!H", &uint16_element, "ValueError: Big-endian buffer not supported on little-endian compiler"},
    {"\tH", &uint16_element, not_understood + "('\t')"},
    // Exactly one element.
    {"", &uint8_element, mismatch + "'uint8_t' but got end"},
    {"<:name:x", &uint8_element, mismatch + "'uint8_t' but got end"},
    {"0B", &uint8_element, mismatch + "'uint8_t' but got end"},
    {"1B", &uint8_element, ""},
    {"2B", &uint8_element, mismatch + "end but got 'unsigned char'"},
    {"BB", &uint8_element, mismatch + "end but got 'unsigned char'"},
    {"B?", &uint8_element, mismatch + "end but got 'bool'"},
    {"2b", &uint8_element, mismatch + "'uint8_t' but got 'signed char'"},
    {"Bx:tail:", &uint8_element, ""},
    {"3s", &char_element, mismatch + "end but got a string"},
    // Structs.
    {"T{B:a:}", &uint8_element, ""},
    {"T{B:a:H:b:}", &uint8_element, mismatch + "end but got 'unsigned short'"},
    {"2T{B}", &uint8_element, mismatch + "end but got 'unsigned char'"},
    {"1000000000T{B}", &uint8_element, mismatch + "end but got 'unsigned char'"},
    {"T{}T{T{<H}}", &uint16_element, ""},
    {"0T{B}B", &uint8_element, ""},
    {"0T{e}B", &uint8_element, not_understood + "('e')"},
    {"T{B", &uint8_element, ""},
    {"Tx", &uint8_element, "ValueError: Buffer acquisition: Expected '{' after 'T'"},
    {"{B}", &uint8_element, not_understood + "('{')"},
    // A "}" outside a struct ends the reading.
    {"}", &uint8_element, ""},
    {"B}e", &uint8_element, ""},
    {"b}", &uint8_element, mismatch + "'uint8_t' but got 'signed char'"},
    // Pads before the element move it off offset 0; native sizes align it.
    {"xB", &uint8_element, "ValueError: Buffer dtype mismatch; next field is at offset 1 but 0 expected"},
    {"xH", &uint16_element, "ValueError: Buffer dtype mismatch; next field is at offset 2 but 0 expected"},
    {"=xH", &uint16_element, "ValueError: Buffer dtype mismatch; next field is at offset 1 but 0 expected"},
    {"<xH", &uint16_element, "ValueError: Buffer dtype mismatch; next field is at offset 1 but 0 expected"},
    {"3T{x}H", &uint16_element, "ValueError: Buffer dtype mismatch; next field is at offset 4 but 0 expected"},
    {"99999999999999999999999T{x}=B", &uint8_element,
     "ValueError: Buffer dtype mismatch; next field is at offset 9223372036854775807 but 0 expected"},
    // Field names.
    {":a:B:b:", &uint8_element, ""},
    {"B:open", &uint8_element, ""},
    {":open B", &uint8_element, mismatch + "'uint8_t' but got end"},
    // Complex codes.
    {"Zx", &uint8_element, "ValueError: Unexpected format string character: 'Z'"},
    {"Z", &uint8_element, "ValueError: Unexpected format string character: 'Z'"},
    // Sub-array shapes.
    {"()B", &uint8_element, ""},
    {"(3)B", &uint8_element, "ValueError: Expected 0 dimension(s), got 1"},
    {"( 2 ,\t3 )B", &uint8_element, "ValueError: Expected 0 dimension(s), got 2"},
    {"(2,", &uint8_element, "ValueError: Expected 0 dimension(s), got 1"},
    {"2(3)B", &uint8_element, "ValueError: Cannot handle repeated arrays in format string"},
    {"(", &uint8_element, "ValueError: Unexpected end of format string, expected ')'"},
    {"( ", &uint8_element, "ValueError: Unexpected end of format string, expected ')'"},
    {"(2;)", &uint8_element, "ValueError: Expected a comma in format string, got ';'"},
    {"(2", &uint8_element, std::string("ValueError: Expected a comma in format string, got '\0'", 54)},
    {"(a)", &uint8_element, not_understood + "('a')"},
    {"P", &uint8_element, not_understood + "('P')"},
};

// Holds no state; each table row runs as one instance of the test below.
class buffer_format_reading : public ::testing::TestWithParam<format_case> {};

TEST_P(buffer_format_reading, accepts_or_reports) {
    const format_case& c = GetParam();
    // Each row runs against a fresh copy of nothing: the reader's only output is this flag and a
    // pending Python error.
    const bool accepted = check_buffer_format(c.format, *c.type);
    // take_error also clears the error, so one row's error cannot leak into the next.
    EXPECT_EQ(take_error(), c.error);
    // A true return with an error pending fails, and so does a false return with no error.
    EXPECT_EQ(accepted, c.error.empty());
}

INSTANTIATE_TEST_SUITE_P(table, buffer_format_reading, ::testing::ValuesIn(format_cases));

// Depth 2 gives "T{T{B}}": depth openings, one B, then depth closings.
std::string nested_structs(int depth) {
    std::string text;
    for (int level = 0; level < depth; ++level) text += "T{";
    return text + "B" + std::string(static_cast<size_t>(depth), '}');
}

TEST(buffer_format_nesting, deep_structs_are_refused_before_the_stack_runs_out) {
    // 256 levels are accepted and 257 are not, so the limit sits exactly at 256.
    EXPECT_TRUE(check_buffer_format(nested_structs(256).c_str(), uint8_element));
    EXPECT_FALSE(check_buffer_format(nested_structs(257).c_str(), uint8_element));
    EXPECT_EQ(take_error(), "ValueError: Buffer format nests structs too deeply");
    // A million levels get the same message, so the depth check fires before the recursion can
    // grow that deep.
    EXPECT_FALSE(check_buffer_format(nested_structs(1000000).c_str(), uint8_element));
    EXPECT_EQ(take_error(), "ValueError: Buffer format nests structs too deeply");
}

}  // namespace
}  // namespace vantrel::basicrank::testing
