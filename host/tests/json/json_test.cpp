/*
 * Tests the JSON parser, writer and value helpers. Parse errors must match an exact message with
 * its line and column. Objects order their keys by bytes and keep the last of a repeated key, and
 * nesting is capped. Integers stay apart from floating point numbers, and strings unescape.
 * describe names a value the way type errors quote it, and write_string escapes only quotes,
 * backslashes and control characters.
 */
#include "lib/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lib/json/json_escaped_text.h"

namespace glimmerleaf::json {
namespace {

// One malformed input paired with the full error text that parse must return.
struct ParseFault {
  const char* text;
  const char* error;
};

class ParseFaultTest : public testing::TestWithParam<ParseFault> {};

TEST_P(ParseFaultTest, ReportsTextAndPosition) {
  auto parsed = parse(GetParam().text);
  ASSERT_FALSE(parsed.ok()) << GetParam().text;
  EXPECT_EQ(parsed.error(), GetParam().error) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ParseFaultTest,
    testing::Values(
        ParseFault{"", "EOF while parsing a value at line 1 column 0"},
        ParseFault{" \n\t\r ", "EOF while parsing a value at line 2 column 3"},
        ParseFault{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        ParseFault{"[1,2", "EOF while parsing a list at line 1 column 4"},
        ParseFault{"[1,", "EOF while parsing a value at line 1 column 3"},
        ParseFault{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        ParseFault{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        ParseFault{"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        ParseFault{"\"abc", "EOF while parsing a string at line 1 column 4"},
        ParseFault{"nul", "EOF while parsing a value at line 1 column 3"},
        ParseFault{"nulk", "expected ident at line 1 column 4"},
        ParseFault{"tru e", "expected ident at line 1 column 4"},
        ParseFault{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        ParseFault{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        ParseFault{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        ParseFault{"{1:2}", "key must be a string at line 1 column 2"},
        ParseFault{"{,}", "key must be a string at line 1 column 2"},
        ParseFault{"[1,]", "trailing comma at line 1 column 4"},
        ParseFault{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        ParseFault{"[,1]", "expected value at line 1 column 2"},
        ParseFault{"{} x", "trailing characters at line 1 column 4"},
        ParseFault{"1 2", "trailing characters at line 1 column 3"},
        ParseFault{"01", "invalid number at line 1 column 2"},
        ParseFault{"-", "invalid number at line 1 column 1"},
        ParseFault{"[-]", "invalid number at line 1 column 3"},
        ParseFault{"[1.]", "invalid number at line 1 column 4"},
        ParseFault{"1.", "invalid number at line 1 column 2"},
        ParseFault{"1e", "invalid number at line 1 column 2"},
        ParseFault{"1E-", "invalid number at line 1 column 3"},
        ParseFault{"1.\n", "invalid number at line 1 column 3"},
        ParseFault{"[1e]", "invalid number at line 1 column 4"},
        ParseFault{"[1e+]", "invalid number at line 1 column 5"},
        ParseFault{"[.5]", "expected value at line 1 column 2"},
        ParseFault{"1e400", "number out of range at line 1 column 5"},
        ParseFault{"-1e400", "number out of range at line 1 column 6"},
        ParseFault{"\"a\\x\"", "invalid escape at line 1 column 4"},
        ParseFault{"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        ParseFault{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        ParseFault{"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        ParseFault{"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
        ParseFault{"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        ParseFault{"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        ParseFault{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ParseFault{"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ParseFault{"\"\xC3\"", "invalid unicode code point at line 1 column 3"},
        ParseFault{"{\r\n\t\"a\": tx}", "expected ident at line 2 column 8"},
        ParseFault{"[\r\n  tru\r\n]", "expected ident at line 2 column 6"},
        ParseFault{"[\n  tru\n]", "expected ident at line 2 column 6"},
        ParseFault{"[\n\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 3"},
        ParseFault{"\"a\n", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ParseFault{"[1,\n", "EOF while parsing a value at line 2 column 0"},
        ParseFault{"\"a\\\n\"", "invalid escape at line 1 column 4"},
        ParseFault{"[\n  1,\n  2\n  3]", "expected `,` or `]` at line 4 column 3"},
        ParseFault{"中文", "expected value at line 1 column 1"},
        ParseFault{"[\"中\" \"文\"]", "expected `,` or `]` at line 1 column 8"}));

// Byte order puts "B" before "a" and "b", and the multi-byte é last. The repeated "b" keeps its
// later value, 4.
TEST(ParseTest, ObjectsKeepKeysInByteOrderAndTheLastOfARepeatedKey) {
  auto parsed = parse(R"({"b":1,"a":2,"B":3,"b":4,"é":5})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(to_string(parsed.value()), R"({"B":3,"a":2,"b":4,"é":5})");
}

// 127 nested arrays parse, while a 128th opening bracket, at column 128, exceeds the limit.
TEST(ParseTest, NestingBeyond127LevelsIsRefused) {
  std::string deep(127, '[');
  deep += std::string(127, ']');
  EXPECT_TRUE(parse(deep).ok());
  std::string deeper(128, '[');
  deeper += std::string(128, ']');
  EXPECT_EQ(parse(deeper).error(), "recursion limit exceeded at line 1 column 128");
}

// Number is compared as a variant, so an integer 3 and the double 3.0 are not equal.
struct NumberCase {
  const char* text;
  Number expected;
};

class NumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, KeepsIntegersApartFromOtherNumbers) {
  auto parsed = parse(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value(), Value(GetParam().expected)) << GetParam().text;
}

// The largest uint64 and the smallest int64 stay integers, and one step past either becomes a
// double. Non-negative integers are uint64 and negative ones int64. A fraction or an exponent
// gives a double even when the value is whole. Underflow such as 1e-400 gives 0.0 rather than an
// error.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberTest,
    testing::Values(NumberCase{"0", std::uint64_t{0}}, NumberCase{"3", std::uint64_t{3}},
                    NumberCase{"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
                    NumberCase{"18446744073709551616", 18446744073709551616.0},
                    NumberCase{"-1", std::int64_t{-1}},
                    NumberCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                    NumberCase{"-9223372036854775809", -9223372036854775809.0}, NumberCase{"-0", -0.0},
                    NumberCase{"3.0", 3.0}, NumberCase{"3e0", 3.0}, NumberCase{"2.5E-3", 0.0025},
                    NumberCase{"1e-400", 0.0}, NumberCase{"0e999", 0.0}));

// -0.0 == 0.0 holds for doubles, so signbit checks the sign directly.
TEST(ParseTest, MinusZeroStaysNegative) {
  auto parsed = parse("-0");
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(std::signbit(std::get<double>(parsed.value().variant())));
}

struct StringCase {
  const char* json;
  std::string_view text;
};

class StringTest : public testing::TestWithParam<StringCase> {};

TEST_P(StringTest, Unescapes) {
  auto parsed = parse(GetParam().json);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value(), Value(std::string(GetParam().text)));
}

INSTANTIATE_TEST_SUITE_P(Strings, StringTest,
                         testing::Values(StringCase{R"("")", ""},
                                         StringCase{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
                                         StringCase{R"("\u0041\u00e9\u4E2D")", "Aé中"},
                                         StringCase{R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
                                         StringCase{R"("中文 / ok")", "中文 / ok"},
                                         StringCase{R"("a\u0000b")", std::string_view("a\0b", 3)}));

struct DescribeCase {
  const char* json;
  const char* description;
};

class DescribeTest : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeTest, NamesTheFoundValue) {
  auto parsed = parse(GetParam().json);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(describe(parsed.value()), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, DescribeTest,
    testing::Values(DescribeCase{"null", "null"}, DescribeCase{"true", "boolean `true`"},
                    DescribeCase{"false", "boolean `false`"}, DescribeCase{"-1", "integer `-1`"},
                    DescribeCase{"18446744073709551615", "integer `18446744073709551615`"},
                    DescribeCase{"3.0", "floating point `3.0`"}, DescribeCase{"3e0", "floating point `3.0`"},
                    DescribeCase{"0.5", "floating point `0.5`"}, DescribeCase{"-0", "floating point `-0.0`"},
                    DescribeCase{"18446744073709551616", "floating point `1.8446744073709552e19`"},
                    DescribeCase{"1e20", "floating point `1e20`"}, DescribeCase{"1e16", "floating point `1e16`"},
                    DescribeCase{"1234567890123456.5", "floating point `1234567890123456.5`"},
                    DescribeCase{"0.00001", "floating point `0.00001`"},
                    DescribeCase{"0.000001", "floating point `1e-6`"},
                    DescribeCase{"-1.25e-10", "floating point `-1.25e-10`"},
                    DescribeCase{"[1]", "sequence"}, DescribeCase{"{}", "map"},
                    DescribeCase{R"("中文 'x'")", "string \"中文 'x'\""},
                    DescribeCase{R"("q\"b\\t\tr\rn\nz\u0000")", R"(string "q\"b\\t\tr\rn\nz\0")"},
                    DescribeCase{R"("\u001f\u007f\u200b\u00ad")", R"(string "\u{1f}\u{7f}\u{200b}\u{ad}")"}));

// The error text is built from describe of the value found.
TEST(ReadStringTest, AcceptsOnlyStrings) {
  EXPECT_EQ(read_string(Value("shortcut")).value(), "shortcut");
  EXPECT_EQ(read_string(parse("12").value()).error(), "invalid type: integer `12`, expected a string");
  EXPECT_EQ(read_string(Value()).error(), "invalid type: null, expected a string");
}

TEST(WriteTest, EscapesExactlyQuotesBackslashesAndControls) {
  static constexpr char kText[] = "\"\\/\b\f\n\r\t\x01\x1f\x7f中\0";
  std::string out;
  write_string(out, std::string_view(kText, sizeof kText - 1));
  EXPECT_EQ(out, "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f中\\u0000\"");
}

// A newline at every seventh character among three-byte characters puts the escapes at varied byte
// offsets. The output must parse back to the same text.
TEST(WriteTest, LongTextsEscapeAcrossBlockBoundaries) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += (i % 7 == 0) ? "\n" : "文";
  std::string out;
  write_string(out, text);
  ASSERT_TRUE(parse(out).ok());
  EXPECT_EQ(parse(out).value(), Value(text));
  EXPECT_EQ(EscapedText::from_text(text).text(), text);
}

// Whitespace around the value is ignored. The output has no spaces, writes 1e20 and -0.0 in the
// forms shown, and escapes the newline.
TEST(WriteTest, ValuesRoundTripCompactly) {
  const char* compact =
      R"({"a":[1,-2,0.5,1e20,-0.0,true,false,null],"b":{"c":"d\n"},"e":18446744073709551615,"f":[]})";
  auto parsed = parse(std::string(" \n") + compact + "\r\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(to_string(parsed.value()), compact);
}

// find matches member names exactly and with case. It returns a non-null pointer for a member
// whose value is null, and null when called on anything that is not an object.
TEST(ValueTest, FindsMembersOfObjectsOnly) {
  auto args = parse(R"({"fileKey":"k","memory":null})").value();
  ASSERT_NE(args.find("fileKey"), nullptr);
  EXPECT_EQ(*args.find("fileKey"), Value("k"));
  EXPECT_TRUE(args.find("memory")->is_null());
  EXPECT_EQ(args.find("filekey"), nullptr);
  EXPECT_EQ(Value(Array{}).find("fileKey"), nullptr);
}

}  // namespace
}  // namespace glimmerleaf::json
