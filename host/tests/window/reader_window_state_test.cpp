/*
 * Checks the JSON form of ReaderWindowState. write_reader_window_state appends a compact object
 * with fields x, y, width, height, updatedAt. read_reader_window_state accepts that object, or a
 * five-element array in the same order. Errors name the fault and the line and column where
 * reading stopped.
 */
#include "lib/window/reader_window_state.h"

#include <gtest/gtest.h>

#include <string>

namespace glimmerleaf {
namespace {

TEST(ReaderWindowStateTest, WritesAndReadsBackTheCompactObject) {
  // x is signed, so -20 round-trips, and updatedAt is larger than 32 bits.
  ReaderWindowState state{-20, 35, 760, 480, 1700000000000};
  std::string out;
  write_reader_window_state(out, state);
  EXPECT_EQ(out, R"({"x":-20,"y":35,"width":760,"height":480,"updatedAt":1700000000000})");
  EXPECT_EQ(read_reader_window_state(out).value(), state);
  // The array form is read by position into the same five fields.
  EXPECT_EQ(read_reader_window_state("[1,2,3,4,5]").value(), (ReaderWindowState{1, 2, 3, 4, 5}));
}

struct WindowStateFault {
  const char* json;
  const char* error;
};

class ReaderWindowStateFaultTest : public testing::TestWithParam<WindowStateFault> {};

TEST_P(ReaderWindowStateFaultTest, NamesTheFieldRange) {
  auto state = read_reader_window_state(GetParam().json);
  ASSERT_FALSE(state.ok()) << GetParam().json;
  EXPECT_EQ(state.error(), GetParam().error);
}

// x and y must fit i32, and width and height must fit u32. So 2147483648, -2147483649, -1 and
// 4294967296 are refused by range, and 0.5 by type. The column is that of the last character read:
// in {"x":2147483648 the tenth digit is character 15. Each field must appear once and all must be
// present, the array needs exactly five elements, and nothing may follow the value.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReaderWindowStateFaultTest,
    testing::Values(
        WindowStateFault{R"({"x":2147483648,"y":0,"width":1,"height":1,"updatedAt":0})",
                         "invalid value: integer `2147483648`, expected i32 at line 1 column 15"},
        WindowStateFault{R"({"x":-2147483649,"y":0,"width":1,"height":1,"updatedAt":0})",
                         "invalid value: integer `-2147483649`, expected i32 at line 1 column 16"},
        WindowStateFault{R"({"x":0,"y":0,"width":-1,"height":1,"updatedAt":0})",
                         "invalid value: integer `-1`, expected u32 at line 1 column 23"},
        WindowStateFault{R"({"x":0,"y":0,"width":4294967296,"height":1,"updatedAt":0})",
                         "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
        WindowStateFault{R"({"x":0.5,"y":0,"width":1,"height":1,"updatedAt":0})",
                         "invalid type: floating point `0.5`, expected i32 at line 1 column 8"},
        WindowStateFault{R"({"x":0,"y":0,"width":1,"height":1})", "missing field `updatedAt` at line 1 column 34"},
        WindowStateFault{R"({"x":0,"x":0,"y":0,"width":1,"height":1,"updatedAt":0})",
                         "duplicate field `x` at line 1 column 10"},
        WindowStateFault{"[1,2,3,4]", "invalid length 4, expected struct ReaderWindowState with 5 elements at line 1 column 9"},
        WindowStateFault{"[1,2,3,4,5,6]", "trailing characters at line 1 column 12"},
        WindowStateFault{"true", "invalid type: boolean `true`, expected struct ReaderWindowState at line 1 column 4"}));

}  // namespace
}  // namespace glimmerleaf
