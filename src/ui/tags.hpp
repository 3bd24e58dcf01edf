// Colour tags: "[red]", "[-]", "[#rrggbb]", "[fg:bg:attrs]" parsed into styled runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/style.hpp"

namespace tolvane::ui {

/// A stretch of text drawn in one style.
struct StyledRun {
  std::string text;  // UTF-8
  Style style;
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

/// Tag grammar, one parser for every text widget:
///   "[fg]", "[fg:bg]", "[fg:bg:attrs]" where fg and bg are a colour name
///   (black, red, green, yellow, blue, magenta, cyan, white, grey, ...), "#rrggbb",
///   "-" (back to the base style) or empty (unchanged); attrs are letters
///   b (bold), u (underline), r (reverse), d (dim), i (italic), l (blink),
///   "-" to reset them to the base, or empty (unchanged).
///   "[[" is a literal "[". Brackets that do not form a valid tag are literal text.
/// `base` is the style text starts in and that "-" returns to.
std::vector<StyledRun> ParseTags(std::string_view text, Style base);

/// Escapes text so that ParseTags shows it unchanged: every "[" becomes "[[".
/// Use it on anything that comes from files before putting it into tagged text.
std::string EscapeTags(std::string_view text);

/// The text without its tags, as ParseTags would show it.
std::string StripTags(std::string_view text);

/// Parses one colour word as used in tags ("red", "#ffaf00", ...). False when unknown.
bool ParseColorName(std::string_view name, Color& out);

}  // namespace tolvane::ui
