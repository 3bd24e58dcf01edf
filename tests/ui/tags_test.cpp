// Colour tags: parsing, escaping and stripping.
#include "ui/tags.hpp"

#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

// Base style that every table row parses against. Its foreground and background are distinct RGB
// values, so a tag that changes only one field shows up as a difference from the field it left
// alone.
const Style kBase(Color::Rgb(0xD0D0D0), Color::Rgb(0x303030));

// One table row. The name becomes the test's suffix through the generator passed to
// INSTANTIATE_TEST_SUITE_P, so each name must be unique and valid as an identifier. An empty want
// means the input yields no runs at all.
struct TagCase {
  const char* name;
  const char* input;
  std::vector<StyledRun> want;
};

class ParseTagsTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(ParseTagsTest, GivesRuns) {
  const auto& c = GetParam();
  // Streaming the input on failure matters because several rows differ only in bracket details.
  EXPECT_EQ(ParseTags(c.input, kBase), c.want) << c.input;
}

const Style kRed = kBase.WithFg(colors::Red);

// Rows with a valid tag trace like "[blue::u]link[-:-:-]after": blue underlined "link", then "-"
// in all three fields restores fg, bg and attributes to kBase. Rows with a rejected tag (unknown
// word, bad hex digit, bad attribute letter, a fourth field, empty brackets, no closing bracket)
// keep the brackets as literal text. "[[" yields a single "[".
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTagsTest,
    ::testing::Values(
        TagCase{"plain", "hello", {{"hello", kBase}}},
        TagCase{"red_then_reset", "a[red]b[-]c", {{"a", kBase}, {"b", kRed}, {"c", kBase}}},
        TagCase{"delete_question",
                "Delete x?\n\n[red]Warning![-]",
                {{"Delete x?\n\n", kBase}, {"Warning!", kRed}}},
        TagCase{"yellow_white",
                "[yellow]y[white]w",
                {{"y", kBase.WithFg(colors::Yellow)}, {"w", kBase.WithFg(colors::White)}}},
        TagCase{"rgb", "[#00ff00]●[-]", {{"●", kBase.WithFg(Color::Rgb(0x00FF00))}}},
        TagCase{"rgb_upper", "[#FFAF00]t", {{"t", kBase.WithFg(Color::Rgb(0xFFAF00))}}},
        TagCase{"blue_underline",
                "[blue::u]link[-:-:-]after",
                {{"link", Style(colors::Blue, kBase.bg, Attr::Underline)}, {"after", kBase}}},
        TagCase{"background_only", "[:red]x", {{"x", kBase.WithBg(colors::Red)}}},
        TagCase{"attrs_only", "[::b]x[::-]y", {{"x", kBase.WithAttrs(Attr::Bold)}, {"y", kBase}}},
        TagCase{"fg_keeps_attrs", "[::u][red]x", {{"x", Style(colors::Red, kBase.bg, Attr::Underline)}}},
        TagCase{"escaped_bracket", "[[red]x", {{"[red]x", kBase}}},
        TagCase{"unknown_word_is_text", "[Error: cannot parse]", {{"[Error: cannot parse]", kBase}}},
        TagCase{"unknown_colour_is_text", "[redd]x", {{"[redd]x", kBase}}},
        TagCase{"bad_hex_is_text", "[#12345g]x", {{"[#12345g]x", kBase}}},
        TagCase{"bad_attr_is_text", "[::z]x", {{"[::z]x", kBase}}},
        TagCase{"too_many_fields", "[a:b:c:d]", {{"[a:b:c:d]", kBase}}},
        TagCase{"empty_brackets", "[]", {{"[]", kBase}}},
        TagCase{"unclosed", "abc[red", {{"abc[red", kBase}}},
        TagCase{"trailing_bracket", "x[", {{"x[", kBase}}}, TagCase{"tag_only", "[red]", {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EscapeTags, FileNamesShowAsThemselves) {
  for (const std::string name :
       {"[red]x", "[-]", "a[[b]]", "[#ff0000]", "[", "]", "plain", "[blue::u]z[-:-:-]"}) {
    // Each name is wrapped in a yellow tag pair. Exactly two runs proves the escaped name opened
    // no tag of its own and did not swallow the closing "[-]". The names cover lone brackets and
    // text that is itself valid tag syntax.
    const auto runs = ParseTags("[yellow]" + EscapeTags(name) + "[-]!", kBase);
    ASSERT_EQ(runs.size(), 2u) << name;
    EXPECT_EQ(runs[0].text, name);
    EXPECT_EQ(runs[0].style.fg, colors::Yellow) << name;
    EXPECT_EQ(runs[1].text, "!");
  }
}

TEST(StripTags, RemovesTagsKeepsEscapedText) {
  // "[[x]" becomes "[x]", so stripping unescapes the doubled bracket rather than dropping "[x]" as
  // a tag.
  EXPECT_EQ(StripTags("[red]Warning[-]: [[x]"), "Warning: [x]");
  EXPECT_EQ(StripTags(" Hex Editor: f [#ff0000]●[-] "), " Hex Editor: f ● ");
}

}  // namespace
}  // namespace tolvane::ui
