// The colour-tag parser shared by every text widget, and its escape.
#include "ui/tags.hpp"

#include <array>
#include <utility>

namespace tolvane::ui {
namespace {

// Pairs a tag word with the colour it selects; ParseColorName compares the word byte for byte.
struct NamedColor {
  std::string_view name;
  Color color;
};

// Several words map to one colour (purple and magenta, aqua and cyan, grey, gray and darkgrey).
// The array size must equal the entry count, so adding a name means raising 20.
constexpr std::array<NamedColor, 20> kNames = {{
    {"black", colors::Black},
    {"red", colors::Red},
    {"green", colors::Green},
    {"yellow", colors::Yellow},
    {"blue", colors::Blue},
    {"magenta", colors::Magenta},
    {"purple", colors::Magenta},
    {"cyan", colors::Cyan},
    {"aqua", colors::Cyan},
    {"white", colors::White},
    {"grey", colors::Grey},
    {"gray", colors::Grey},
    {"darkgrey", colors::Grey},
    {"brightred", Color::Standard(9)},
    {"brightgreen", Color::Standard(10)},
    {"brightyellow", Color::Standard(11)},
    {"brightblue", Color::Standard(12)},
    {"brightmagenta", Color::Standard(13)},
    {"brightcyan", Color::Standard(14)},
    {"brightwhite", Color::Standard(15)},
}};

// Returns 0..15 for a hex digit in either case and -1 for anything else, which ParseColorName
// treats as a bad colour.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One colour field of a tag: empty keeps the colour, "-" returns to the base.
bool ParseColorField(std::string_view f, Color current, Color base, Color& out) {
  if (f.empty()) {
    out = current;
    return true;
  }
  if (f == "-") {
    out = base;
    return true;
  }
  // Anything other than empty or "-" must be a colour word or "#rrggbb"; a failure here makes the
  // whole tag literal text.
  return ParseColorName(f, out);
}

// The letters replace the current attributes rather than adding to them: "bu" gives Bold|Underline
// and drops a Reverse set earlier. Repeated letters are harmless, and any other letter rejects the
// tag.
bool ParseAttrField(std::string_view f, Attr current, Attr base, Attr& out) {
  if (f.empty()) {
    out = current;
    return true;
  }
  if (f == "-") {
    out = base;
    return true;
  }
  Attr a = Attr::None;
  for (char c : f) {
    switch (c) {
      case 'b':
        a = a | Attr::Bold;
        break;
      case 'u':
        a = a | Attr::Underline;
        break;
      case 'r':
        a = a | Attr::Reverse;
        break;
      case 'd':
        a = a | Attr::Dim;
        break;
      case 'i':
        a = a | Attr::Italic;
        break;
      case 'l':
        a = a | Attr::Blink;
        break;
      default:
        return false;
    }
  }
  out = a;
  return true;
}

// Applies the tag body (between the brackets) to `style`; false when it is not a tag.
bool ApplyTag(std::string_view body, Style base, Style& style) {
  // "[]" is not a tag, so ParseTags keeps it as text.
  if (body.empty()) return false;
  std::array<std::string_view, 3> fields;
  std::size_t n = 0;
  std::size_t start = 0;
  // Looping to i == size treats the end as a final separator, so "red:" yields two fields with the
  // second empty (background unchanged). A fourth field, as in "a:b:c:d", rejects the tag.
  for (std::size_t i = 0; i <= body.size(); ++i) {
    if (i == body.size() || body[i] == ':') {
      if (n == fields.size()) return false;
      fields[n++] = body.substr(start, i - start);
      start = i + 1;
    }
  }
  // Fields are applied to a copy, so a bad later field leaves `style` untouched.
  Style next = style;
  if (!ParseColorField(fields[0], style.fg, base.fg, next.fg)) return false;
  if (n > 1 && !ParseColorField(fields[1], style.bg, base.bg, next.bg)) return false;
  if (n > 2 && !ParseAttrField(fields[2], style.attrs, base.attrs, next.attrs)) return false;
  style = next;
  return true;
}

// Longest tag body worth looking at; keeps a stray "[" from scanning far.
constexpr std::size_t kMaxTag = 64;

}  // namespace

bool ParseColorName(std::string_view name, Color& out) {
  // Six hex digits build a 24-bit value, for example "#0000ff" gives 255.
  if (name.size() == 7 && name[0] == '#') {
    std::uint32_t v = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      const int d = HexDigit(name[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    out = Color::Rgb(v);
    return true;
  }
  for (const auto& n : kNames) {
    if (n.name == name) {
      out = n.color;
      return true;
    }
  }
  return false;
}

// Text collects in `cur` and is flushed as a run only when a tag changes the style. flush merges
// into the previous run when the style matches, so "[red]a[red]b" gives one run "ab". Tags with no
// text between them add no run.
std::vector<StyledRun> ParseTags(std::string_view text, Style base) {
  std::vector<StyledRun> runs;
  Style style = base;
  std::string cur;
  auto flush = [&] {
    if (cur.empty()) return;
    if (!runs.empty() && runs.back().style == style) {
      runs.back().text += cur;
    } else {
      runs.push_back({std::move(cur), style});
    }
    cur.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '[') {
      cur += text[i++];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      cur += '[';
      i += 2;
      continue;
    }
    // The body may be at most kMaxTag bytes; `close` is its length, and substr clamps at the end
    // of the text.
    const std::size_t close = text.substr(i + 1, kMaxTag + 1).find(']');
    if (close != std::string_view::npos) {
      Style next = style;
      if (ApplyTag(text.substr(i + 1, close), base, next)) {
        flush();
        style = next;
        // Skips the "[", the body and the "]".
        i += close + 2;
        continue;
      }
    }
    // The "[" is kept as text, and scanning resumes just after it, so a tag inside a rejected
    // bracket can still apply.
    cur += '[';
    ++i;
  }
  flush();
  return runs;
}

std::string EscapeTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '[') out += '[';
  }
  return out;
}

std::string StripTags(std::string_view text) {
  std::string out;
  // With the default Style as base, only the text of each run is kept.
  for (const auto& r : ParseTags(text, Style{})) out += r.text;
  return out;
}

}  // namespace tolvane::ui
