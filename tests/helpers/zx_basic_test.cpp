// ConvertZXBasic: spacing of tokens, strings and comments, stop conditions.
#include "helpers/zx_basic.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/bytes.hpp"

namespace tolvane {
namespace {

// Token bytes used below.
constexpr std::uint8_t kTHEN = 0xCB, kTO = 0xCC, kAT = 0xAC, kGOTO = 0xEC, kREM = 0xEA, kFOR = 0xEB,
                       kPRINT = 0xF5, kIF = 0xFA, kLET = 0xF1;

// A number as stored in a line: its digits, 0x0E, and five bytes of binary
// form (filled with bytes that would print if they were not skipped).
Bytes Num(const std::string& digits) {
  // Num("10") gives '1', '0', 0x0E and five 'Z' bytes, eight bytes in all. Only the digits may
  // reach the output; a 'Z' in any expected text would show that the converter printed the binary
  // form.
  Bytes b(digits.begin(), digits.end());
  b.push_back(0x0E);
  for (int i = 0; i < 5; ++i) b.push_back('Z');
  return b;
}

// The characters go in as bytes with no terminator, so Str("\"hi\"") is four bytes with both
// quotes included.
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The parts are joined in the order given, so one body can mix one-byte token lists written in
// braces, such as {kPRINT}, with Str and Num pieces.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One program line: number (big-endian), length (little-endian), body, 0x0D.
Bytes Line(unsigned number, const Bytes& body, bool endMark = true) {
  // The line number goes high byte first: 10 gives 0x00 0x0A and 256 gives 0x01 0x00. The casts
  // keep only the low eight bits of each part.
  Bytes out = {static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
  // The length counts the body plus the 0x0D when there is one, so Line(10, {kPRINT}) stores 2 as
  // 0x02 0x00. With endMark false the length equals the body size, and the line can end only by
  // its length or by the input running out.
  AppendLE16(out, static_cast<std::uint16_t>(body.size() + (endMark ? 1 : 0)));
  out.insert(out.end(), body.begin(), body.end());
  if (endMark) out.push_back(0x0D);
  return out;
}

// name becomes the gtest parameter name through the lambda at each instantiation. It must
// therefore be unique in its suite and made of letters, digits and underscores.
struct LineCase {
  const char* name;
  Bytes body;
  std::string text;  // the converted line without its "\n"
};

// The fixture holds no state; each LineCase brings its own body and expected text.
class ConvertLine : public testing::TestWithParam<LineCase> {};

TEST_P(ConvertLine, GivesText) {
  const auto got = ConvertZXBasic(Line(10, GetParam().body));
  ASSERT_TRUE(got.has_value());
  // The converter ends each line with "\n", and the cases leave it out of their text.
  EXPECT_EQ(*got, GetParam().text + "\n");
}

// Several cases pin down where spaces appear. In for_to_after_number, "TO" gets a space on each
// side after the digit 1, and Num's binary bytes never show. In less_than_is_a_token, the plain
// '<' byte inside "a<b" comes out as " < ". In token_after_space, the existing space is not
// doubled before THEN. In trailing_token_space_trimmed, a keyword at the end of a line leaves no
// trailing space.
INSTANTIATE_TEST_SUITE_P(
    Spacing, ConvertLine,
    testing::Values(
        LineCase{"string_unchanged", Cat({{kPRINT}, Str("\"hi\"")}), "10 PRINT \"hi\""},
        LineCase{"for_to_after_number", Cat({{kFOR}, Str("i="), Num("1"), {kTO}, Num("10")}),
                 "10 FOR i=1 TO 10"},
        LineCase{"token_after_colon", Cat({{kPRINT}, Num("1"), Str(":"), {kPRINT}, Num("2")}),
                 "10 PRINT 1: PRINT 2"},
        LineCase{"token_after_letter_and_token", Cat({{kIF}, Str("a"), {kTHEN}, {kPRINT}}),
                 "10 IF a THEN PRINT"},
        LineCase{"less_than_is_a_token", Cat({{kIF}, Str("a<b"), {kTHEN}}), "10 IF a < b THEN"},
        LineCase{"token_after_space", Cat({{kIF}, Str("a "), {kTHEN}}), "10 IF a THEN"},
        LineCase{"two_word_keyword", Cat({{kGOTO}, Num("100")}), "10 GO TO 100"},
        LineCase{"trailing_token_space_trimmed", {kPRINT}, "10 PRINT"},
        LineCase{"semicolon_in_print", Cat({{kPRINT}, Str("\"a\";b")}), "10 PRINT \"a\";b"},
        LineCase{"semicolon_before_token", Cat({{kPRINT}, Str("a;"), {kAT}, Num("1"), Str(","), Num("2")}),
                 "10 PRINT a; AT 1,2"},
        LineCase{"comment_statement", Cat({Str(";x"), {0x90, ' ', 0x81, 0x8F, 0x60, kPRINT}}),
                 "10 ;x\\A \u259D\u2588\u00A3\u00F5"},
        LineCase{"comment_after_colon", Cat({{kPRINT}, Num("1"), Str(":;c"), {kPRINT}}),
                 "10 PRINT 1: ;c\u00F5"},
        LineCase{"rem_is_a_comment", Cat({{kREM}, Str("hi"), {0x60, 0xA4, 0x0E, '1', 0x80, 'x'}}),
                 "10 REM hi\u00A3\\U\u000E1\u2800x"},
        LineCase{"pound_inside_string", Cat({{kPRINT}, Str("\"`5\"")}), "10 PRINT \"\u00A35\""},
        LineCase{"backquote_outside_string", Cat({{kLET}, Str("a=`")}), "10 LET a=`"},
        LineCase{"copyright_in_string", Cat({{kPRINT}, Str("\""), {0x7F}, Str("\"")}), "10 PRINT \"\u00A9\""},
        LineCase{"token_inside_string_stays_a_character", Cat({{kPRINT}, Str("\""), {kPRINT}, Str("\"")}),
                 "10 PRINT \"\u00F5\""},
        LineCase{"string_closes_then_tokens_expand", Cat({{kPRINT}, Str("\"a\""), {kAT}}),
                 "10 PRINT \"a\" AT"},
        LineCase{"end_mark_inside_string_ends_line", Cat({{kPRINT}, Str("\"a"), {0x0D}, Str("b\"")}),
                 "10 PRINT \"a"},
        LineCase{"number_form_cut_by_line_end", Cat({{kPRINT}, Str("1"), {0x0E, 0x00, 0x00}}), "10 PRINT 1"},
        LineCase{"number_form_may_hold_end_mark",
                 Cat({{kPRINT}, Str("1"), {0x0E, 0x0D, 0, 0, 0, 0}, Str("+2")}), "10 PRINT 1+2"},
        LineCase{"further_keyword_codes", {0x83, 'x', 0x8B, 'y', 0x84}, "10 IF x MOD y ENDIF"},
        LineCase{"128k_keywords", {0xA4, '"', 'a', '"', ':', 0xA3}, "10 PLAY \"a\": SPECTRUM"}),
    [](const testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

// INK to TAB (16-23) take one parameter byte, AT and TAB two, whatever their
// values, as the ROM prints them; 0x80 is the blank graphic everywhere.
INSTANTIATE_TEST_SUITE_P(
    ControlCodes, ConvertLine,
    testing::Values(
        LineCase{"parameter_is_never_a_keyword", {0x10, 0xFF, 0x11, 0xFF}, "10 {INK 255}{PAPER 255}"},
        LineCase{"after_a_keyword", Cat({{kPRINT, 0x10, 0x02}, Str("\"x\"")}), "10 PRINT {INK 2}\"x\""},
        LineCase{"every_one_byte_code_in_a_string",
                 Cat({{kPRINT}, Str("\"a"), {0x10, 1, 0x11, 6, 0x12, 1, 0x13, 0, 0x14, 1, 0x15, 0}, Str("b\"")}),
                 "10 PRINT \"a{INK 1}{PAPER 6}{FLASH 1}{BRIGHT 0}{INVERSE 1}{OVER 0}b\""},
        LineCase{"at_takes_row_and_column", Cat({{kPRINT, 0x16, 5, 10}, Str("\"x\"")}), "10 PRINT {AT 5,10}\"x\""},
        LineCase{"tab_takes_a_two_byte_number", Cat({{kPRINT}, Str("\"a"), {0x17, 0x2C, 0x01}, Str("b\"")}),
                 "10 PRINT \"a{TAB 300}b\""},
        LineCase{"a_quote_parameter_leaves_the_string_open",
                 Cat({{kPRINT}, Str("\"a"), {0x10, '"'}, Str("b\""), {kAT}}), "10 PRINT \"a{INK 34}b\" AT"},
        LineCase{"in_a_comment", Cat({{kREM}, Str("x"), {0x13, kPRINT}, Str("y")}), "10 REM x{BRIGHT 245}y"},
        LineCase{"end_mark_cuts_a_parameter_and_ends_the_line", Cat({{kPRINT, 0x16, 1, 0x0D}, Str("Q")}),
                 "10 PRINT {AT 1,?}"},
        LineCase{"blank_graphic_in_a_string", Cat({{kPRINT}, Str("\""), {0x80, 0x81}, Str("\"")}),
                 "10 PRINT \"\u2800\u259D\""},
        LineCase{"blank_graphic_is_not_trimmed", Cat({{kREM}, Str("x"), {0x80, 0x80}}), "10 REM x\u2800\u2800"},
        LineCase{"blank_graphic_outside_a_string", Cat({{kLET}, Str("a="), {0x80}}), "10 LET a=\u2800"}),
    [](const testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

// Neither line has an end mark, so the bytes run out inside a control code. INK gets no parameter
// byte, and TAB gets only one of its two, 0x05. Both show '?' in place of the parameter, and the
// line still ends with "\n".
TEST(ConvertZXBasic, ControlCodeAtTheEndOfTheBytesShowsItsMissingParameter) {
  EXPECT_EQ(ConvertZXBasic(Line(10, {kPRINT, 0x10}, false)), "10 PRINT {INK ?}\n");
  EXPECT_EQ(ConvertZXBasic(Line(10, {kPRINT, 0x17, 0x05}, false)), "10 PRINT {TAB ?}\n");
}

TEST(ConvertZXBasic, LineNumbersAreBigEndianAndLinesFollowEachOther) {
  const Bytes program = Cat({Line(1, Cat({{kPRINT}, Num("1")})), Line(256, {kPRINT}), Line(9999, Str("x"))});
  EXPECT_EQ(ConvertZXBasic(program), "1 PRINT 1\n256 PRINT\n9999 x\n");
}

TEST(ConvertZXBasic, LineWithoutEndMarkEndsAtItsLength) {
  const Bytes program = Cat({Line(10, Str("ab"), false), Line(20, Str("c"))});
  EXPECT_EQ(ConvertZXBasic(program), "10 ab\n20 c\n");
}

TEST(ConvertZXBasic, NothingToConvert) {
  for (const Bytes& b : {Bytes{}, Bytes{0x00, 0x0A, 0x01}, Line(16384, {kPRINT}), Bytes{0x61, 0x00, 0x00, 0x01}}) {
    EXPECT_FALSE(ConvertZXBasic(b).has_value()) << b.size();
  }
}

TEST(ConvertZXBasic, StopsAtVariablesAndKeepsEarlierLines) {
  // The number variable a (0x61) and the string variable a$ (0x41) after the
  // program: read as a line header, 0x61 0x00 is line 24832.
  const Bytes vars = {0x61, 0x00, 0x00, 0x01, 0x00, 0x00, 0x41, 0x03, 0x00, 'a', 'b', 'c'};
  const Bytes program = Cat({Line(10, Cat({{kLET}, Str("a="), Num("1")})), Line(20, {kPRINT}), vars});
  EXPECT_EQ(ConvertZXBasic(program), "10 LET a=1\n20 PRINT\n");
  // Three bytes left are no line header.
  const Bytes tail3 = Cat({Line(10, {kPRINT}), Bytes{0x00, 0x14, 0x09}});
  EXPECT_EQ(ConvertZXBasic(tail3), "10 PRINT\n");
}

// Protected loaders bend the line headers; the listing shows what is there.
TEST(ConvertZXBasic, LoaderTricksListWhatIsThere) {
  // Each case carries its own name because the loop below runs without SCOPED_TRACE.
  struct Case {
    const char* name;
    Bytes program;
    std::string text;
  };
  // The lambda overwrites bytes 2 and 3, the little-endian length, after Line has built the body
  // and end mark. 0xFFFF is stored as 0xFF 0xFF and 0x200 as 0x00 0x02.
  auto withLength = [](unsigned number, const Bytes& body, std::uint16_t length) {
    Bytes l = Line(number, body);
    l[2] = static_cast<std::uint8_t>(length);
    l[3] = static_cast<std::uint8_t>(length >> 8);
    return l;
  };
  const Case cases[] = {
      {"line_numbers_up_to_16383",
       Cat({Line(10, {kPRINT}), Line(12000, Str("x")), Line(16383, Str("y")), Line(16384, Str("z"))}),
       "10 PRINT\n12000 x\n16383 y\n"},
      {"length_ffff_ends_at_the_end_mark",
       Cat({Line(10, Str("a")), withLength(20, Cat({{kPRINT}, Str("\"b\"")}), 0xFFFF), Line(30, Str("c"))}),
       "10 a\n20 PRINT \"b\"\n30 c\n"},
      {"length_past_the_end_of_the_first_line",
       Cat({withLength(0, Cat({{kREM}, Str("x")}), 0x200), Line(10, Str("a"))}), "0 REM x\n10 a\n"},
      {"length_past_the_end_without_end_mark", Cat({Line(10, Str("a")), Bytes{0x00, 0x14, 0x09, 0x00, kPRINT}}),
       "10 a\n20 PRINT\n"},
      {"end_mark_inside_number_form_is_skipped",
       withLength(10, Cat({{kPRINT}, Str("1"), {0x0E, 0x0D, 0, 0, 0, 0}, Str("+2")}), 0xFFFF),
       "10 PRINT 1+2\n"},
      {"zero_length_lists_an_empty_line", Cat({Line(10, Str("a")), Bytes{0x00, 0x14, 0x00, 0x00}, Line(30, Str("c"))}),
       "10 a\n20\n30 c\n"},
  };
  // The case name goes into the failure message to identify which program gave the wrong text.
  for (const Case& c : cases) EXPECT_EQ(ConvertZXBasic(c.program), c.text) << c.name;
}

TEST(ConvertZXBasic, TokenTable) {
  // The lookup returns the keyword as printed, two-word forms included, such as "DEF FN" and "GO
  // SUB".
  EXPECT_EQ(ZXBasicToken(0x81), "TIME");
  EXPECT_EQ(ZXBasicToken(0xA2), "RMDIR");
  EXPECT_EQ(ZXBasicToken(0xA5), "RND");
  EXPECT_EQ(ZXBasicToken(0xCE), "DEF FN");
  EXPECT_EQ(ZXBasicToken(0xD3), "OPEN #");
  EXPECT_EQ(ZXBasicToken(0xED), "GO SUB");
  EXPECT_EQ(ZXBasicToken(0xFF), "COPY");
  EXPECT_EQ(ZXBasicToken(0x80), "");
  EXPECT_EQ(ZXBasicToken('A'), "");
  int tokens = 0;
  // Adding the bool counts every byte value whose text is non-empty, which pins the table at
  // exactly 131 entries.
  for (int b = 0; b < 256; ++b) tokens += !ZXBasicToken(std::uint8_t(b)).empty();
  EXPECT_EQ(tokens, 131);
}

TEST(ConvertZXBasic, OutputIsValidUTF8ForAnyBody) {
  // Every byte value, inside and outside a string, gives well-formed UTF-8.
  Bytes body;
  for (int b = 0; b < 256; ++b) {
    // 0x0D and 0x0E are left out because they would end the line or start a number form, and '"'
    // because it would close the string in the quoted copy. Every other value from 0 to 255 stays,
    // the control codes 0x10 to 0x17 included, which consume the bytes after them as parameters.
    if (b != 0x0D && b != 0x0E && b != '"') body.push_back(std::uint8_t(b));
  }
  Bytes quoted = Cat({Str("\""), body, Str("\"")});
  for (const Bytes& line : {body, quoted}) {
    const auto got = ConvertZXBasic(Line(1, line));
    ASSERT_TRUE(got.has_value());
    const std::string& s = *got;
    for (std::size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      ASSERT_NE(n, 0u) << "bad lead byte at " << i;
      // A sequence cut off by the end of the string would otherwise be read past s.size().
      ASSERT_LE(i + n, s.size());
      // Each continuation byte must have 10 as its top two bits.
      for (std::size_t k = 1; k < n; ++k) ASSERT_EQ(static_cast<unsigned char>(s[i + k]) & 0xC0, 0x80);
      i += n;
    }
  }
}

}  // namespace
}  // namespace tolvane
