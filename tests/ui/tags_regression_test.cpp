// Colour-tag parser inputs found while fuzzing it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ui/tags.hpp"

namespace tolvane::ui {
namespace {

// Stray "[" without a "]" anywhere after them: each one used to search the whole
// rest of the text for a closing bracket, so the parse took time quadratic in the
// length (half a minute for these 2 MB, against milliseconds). Only the next 65
// characters can close a tag.
TEST(ParseTagsRegression, ManyUnclosedBracketsParseInLinearTime) {
  std::string text;
  for (int i = 0; i < 1 << 20; ++i) text += "[a";
  const Style base(colors::White, colors::Black);
  const auto started = std::chrono::steady_clock::now();
  const auto runs = ParseTags(text, base);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, text);
  EXPECT_EQ(runs[0].style, base);
}

// A tag body counts up to 64 characters; a bracket that closes a longer one is text.
TEST(ParseTagsRegression, TagBodyLengthLimit) {
  const Style base;
  const std::string body64 = "red::" + std::string(59, 'b');  // bold, written 59 times
  const auto runs = ParseTags("[" + body64 + "]x", base);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "x");
  EXPECT_EQ(runs[0].style, Style(colors::Red, Color::Default(), Attr::Bold));

  const std::string text65 = "[" + body64 + "b]x";
  const auto literal = ParseTags(text65, base);
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_EQ(literal[0].text, text65);
  EXPECT_EQ(literal[0].style, base);
}

}  // namespace
}  // namespace tolvane::ui
