#include "lib/relay/reply_text.h"

#include <gtest/gtest.h>

namespace glimmerleaf {
namespace {

TEST(ReplyTextTest, TakesTheEncodingFromTheContentTypesCharset) {
  struct Case {
    std::optional<std::string_view> content_type;
    Encoding encoding;
  };
  for (const Case& c : {
           Case{std::nullopt, Encoding::utf8},
           Case{"application/json", Encoding::utf8},
           Case{"text/plain; charset=gbk", Encoding::gbk},
           Case{"text/plain;charset=\"GB2312\"", Encoding::gbk},
           Case{" TEXT/PLAIN ; format=flowed ;CHARSET=Shift_JIS", Encoding::shift_jis},
           Case{"text/html; charset=utf-16", Encoding::utf16le},
           Case{"text/html; charset=latin1", Encoding::windows1252},
           Case{"text/plain; charset=no-such-label", Encoding::utf8},
           Case{"charset=gbk", Encoding::utf8},
           Case{"text/plain; charset", Encoding::utf8},
           Case{"text/plain; charset=gbk\xC2\xA0", Encoding::utf8},
           Case{"text/plain; charset=\"big5", Encoding::utf8},
       }) {
    EXPECT_EQ(reply_encoding(c.content_type), c.encoding) << c.content_type.value_or("(none)");
  }
}

TEST(ReplyTextTest, FindsEveryLabelIgnoringCaseAndAsciiWhiteSpace) {
  EXPECT_EQ(encoding_for_label(" \tUTF8\n"), Encoding::utf8);
  EXPECT_EQ(encoding_for_label("x-user-defined"), Encoding::x_user_defined);
  EXPECT_EQ(encoding_for_label("ISO-2022-KR"), Encoding::replacement);
  EXPECT_EQ(encoding_for_label("iso_8859-1:1987"), Encoding::windows1252);
  EXPECT_EQ(encoding_for_label("x-gbk"), Encoding::gbk);
  EXPECT_EQ(encoding_for_label("utf-7"), std::nullopt);
  EXPECT_EQ(encoding_for_label("utf-8\xC2\xA0"), std::nullopt);
  EXPECT_EQ(encoding_for_label(""), std::nullopt);
  EXPECT_EQ(encoding_name(Encoding::gbk), "GBK");
  EXPECT_EQ(encoding_name(Encoding::x_user_defined), "x-user-defined");
}

struct DecodeCase {
  Encoding encoding;
  std::string bytes;
  std::string text;
};

TEST(ReplyTextTest, DecodesAsTheEncodingStandardDoes) {
  using E = Encoding;
  for (const DecodeCase& c : {
           DecodeCase{E::gbk, "\xC4\xE3\xBA\xC3", "你好"},
           DecodeCase{E::gbk, "\x81\x30\x81\x30", "\xC2\x80"},  // four-byte gb18030 in a GBK label
           DecodeCase{E::gbk, "a\x80", "a€"},
           DecodeCase{E::gb18030, "\xA1\xA1\xFF", "\xE3\x80\x80\xEF\xBF\xBD"},
           DecodeCase{E::big5, "\xA4\x40", "一"},
           DecodeCase{E::big5, "\x88\x62", "\u00CA\u0304"},  // one pointer, two code points
           DecodeCase{E::big5, "\x88\x64", "\u00CA\u030C"},
           DecodeCase{E::big5, "\x88\xA3", "\u00EA\u0304"},
           DecodeCase{E::big5, "a\x88\xA5z", "a\u00EA\u030Cz"},
           DecodeCase{E::shift_jis, "\x82\xA0", "あ"},
           DecodeCase{E::shift_jis, "\x80", "\u0080"},
           DecodeCase{E::shift_jis, "\xA0\xA1\xDF\xFD\xFE\xFF", "\uFFFD\uFF61\uFF9F\uFFFD\uFFFD\uFFFD"},
           DecodeCase{E::euc_jp, "\xA4\xA2", "あ"},
           DecodeCase{E::iso2022_jp, "\x1B$B$\"\x1B(B", "あ"},
           DecodeCase{E::euc_kr, "\xB0\xA1", "가"},
           DecodeCase{E::windows1252, "\x80\x81\xE9", "€\xC2\x81é"},
           DecodeCase{E::windows1251, "\xC0", "А"},
           DecodeCase{E::windows874, "\xA1", "ก"},
           DecodeCase{E::koi8_r, "\xC1", "а"},
           DecodeCase{E::ibm866, "\x80", "А"},
           DecodeCase{E::ibm866, "\x1A\x1C\x7F", "\x1A\x1C\x7F"},  // ICU's IBM table rotates these
           DecodeCase{E::iso8859_2, "\xA1", "Ą"},
           DecodeCase{E::iso8859_7, "\xC1", "Α"},
           DecodeCase{E::iso8859_8_i, "\xE0", "א"},
           DecodeCase{E::iso8859_15, "\xA4", "€"},
           DecodeCase{E::iso8859_16, "\xA1", "Ą"},
           DecodeCase{E::iso8859_3, "\xC1", "Á"},
           DecodeCase{E::iso8859_4, "\xC1", "Á"},
           DecodeCase{E::iso8859_5, "\xC1", "С"},
           DecodeCase{E::iso8859_6, "\xC1", "ء"},
           DecodeCase{E::iso8859_10, "\xC1", "Á"},
           DecodeCase{E::iso8859_13, "\xC1", "Į"},
           DecodeCase{E::iso8859_14, "\xC1", "Á"},
           DecodeCase{E::koi8_u, "\xC1", "а"},
           DecodeCase{E::koi8_u, "\xAE\xBE", "ўЎ"},
           DecodeCase{E::windows1250, "\xC1", "Á"},
           DecodeCase{E::windows1253, "\xC1", "Α"},
           DecodeCase{E::windows1254, "\xC1", "Á"},
           DecodeCase{E::windows1255, "\xC1", "ֱ"},
           DecodeCase{E::windows1255, "\xCA", "\u05BA"},
           DecodeCase{E::windows1255, "\xD9\xFB", "\uFFFD\uFFFD"},
           DecodeCase{E::windows874, "\xDB\xFC", "\uFFFD\uFFFD"},
           DecodeCase{E::windows1253, "\xAA", "\uFFFD"},
           DecodeCase{E::windows1256, "\xC1", "ء"},
           DecodeCase{E::windows1257, "\xC1", "Į"},
           DecodeCase{E::windows1258, "\xC1", "Á"},
           DecodeCase{E::macintosh, "\x80", "Ä"},
           DecodeCase{E::x_mac_cyrillic, "\x80", "А"},
           DecodeCase{E::utf16be, "\x4F\x60", "你"},
           DecodeCase{E::utf16le, "\x60\x4F\x7D", "你\xEF\xBF\xBD"},
           DecodeCase{E::utf16le, std::string("\x00\xD8", 2) + "a" + std::string(1, '\0'), "\xEF\xBF\xBD" "a"},
           DecodeCase{E::utf8, "\xF0\x9F\x98", "\xEF\xBF\xBD"},
           DecodeCase{E::utf8, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
           DecodeCase{E::utf8, "\xC0\xAF" "ok", "\xEF\xBF\xBD\xEF\xBF\xBD" "ok"},
           DecodeCase{E::replacement, "abc", "\xEF\xBF\xBD"},
           DecodeCase{E::replacement, "", ""},
           DecodeCase{E::x_user_defined, "A\x80\xFF", "A\xEF\x9E\x80\xEF\x9F\xBF"},
       }) {
    EXPECT_EQ(decode_text(c.bytes, c.encoding), c.text) << encoding_name(c.encoding) << ": " << c.bytes;
  }
}

// Where ICU's converters and the Standard part ways, a case of each kind.
TEST(ReplyTextTest, DecodesMultiByteEncodingsAsTheStandardWhereIcuDoesNot) {
  using E = Encoding;
  for (const DecodeCase& c : {
           // An unmapped pair gives its ASCII trail byte back, to be read again.
           DecodeCase{E::euc_kr, "\x81\x5B", "\uFFFD["},
           DecodeCase{E::shift_jis, "\x82\x40", "\uFFFD@"},
           DecodeCase{E::big5, "\x85\x40", "\uFFFD@"},
           // Any other trail byte is taken in, even one that could start a sequence.
           DecodeCase{E::big5, "\x81\x81\xA4\x40", "\uFFFD一"},
           DecodeCase{E::shift_jis, "\x82\xFD", "\uFFFD"},
           DecodeCase{E::euc_kr, "\x81\xFF", "\uFFFD"},
           DecodeCase{E::euc_jp, "\x8E\x8E", "\uFFFD"},
           DecodeCase{E::euc_jp, "\x8F\xA1\x80", "\uFFFD"},
           DecodeCase{E::euc_jp, "\x8F\xA1" "0", "\uFFFD" "0"},
           // Big5's user-defined area is unmapped, not private use.
           DecodeCase{E::big5, "\x81\x40", "\uFFFD@"},
           DecodeCase{E::big5, "\x86\xFE", "\uFFFD"},
           // Private use in ICU, a character in the Standard.
           DecodeCase{E::big5, "\x88\x40", "\u31C0"},
           DecodeCase{E::big5, "\x88\xA9", "\u23DA"},
           // HKSCS additions ICU lacks, with a trail byte above and below 0x7F.
           DecodeCase{E::big5, "\x87\xA4", "\u9F97"},
           DecodeCase{E::big5, "\x8E\x69", "\u7BB8"},
           // EUC-KR's user-defined rows, and the lone bytes ICU's windows-949 maps.
           DecodeCase{E::euc_kr, "\xC9\xA1\xFE\xFE", "\uFFFD\uFFFD"},
           DecodeCase{E::euc_kr, "\x80\xFF", "\uFFFD\uFFFD"},
           // gb18030's 2022 mappings, under either label.
           DecodeCase{E::gb18030, "\xA6\xD9", "\uFE10"},
           DecodeCase{E::gbk, "\xFE\x59", "\u9FB4"},
           // EUC-JP has no C1 controls and no 0x8E pairs past half-width katakana.
           DecodeCase{E::euc_jp, "\x80\x9F", "\uFFFD\uFFFD"},
           DecodeCase{E::euc_jp, "\x8E\xE0", "\uFFFD"},
           // windows-31j rotates three controls; Shift_JIS leaves them be.
           DecodeCase{E::shift_jis, "\x1A\x1C\x7F", "\x1A\x1C\x7F"},
       }) {
    EXPECT_EQ(decode_text(c.bytes, c.encoding), c.text) << encoding_name(c.encoding) << ": " << c.bytes;
  }
}

TEST(ReplyTextTest, AByteOrderMarkWinsAndIsDropped) {
  EXPECT_EQ(decode_text("\xEF\xBB\xBF你", Encoding::gbk), "你");
  EXPECT_EQ(decode_text("\xFF\xFE\x60\x4F", Encoding::utf8), "你");
  EXPECT_EQ(decode_text("\xFE\xFF\x4F\x60", Encoding::replacement), "你");
  EXPECT_EQ(decode_text("\xFE\xFF", Encoding::utf8), "");
}

}  // namespace
}  // namespace glimmerleaf
