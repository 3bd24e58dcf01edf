// The colour-tag parser on arbitrary text: runs hold exactly the stripped text, an
// escaped text shows unchanged in one run of the base style, and colour words parse.
#include <string_view>

#include "fuzz_check.hpp"
#include "ui/tags.hpp"

using namespace tolvane;
using namespace tolvane::ui;

TOLVANE_FUZZ_TARGET(tags) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Style base(colors::White, colors::Blue, Attr::Bold);

  const auto runs = ParseTags(text, base);
  std::string shown;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    FUZZ_CHECK(!runs[i].text.empty());
    if (i > 0) FUZZ_CHECK(!(runs[i].style == runs[i - 1].style));
    shown += runs[i].text;
  }
  FUZZ_CHECK(shown.size() <= size);
  FUZZ_CHECK(StripTags(text) == shown);

  const std::string escaped = EscapeTags(text);
  const auto plain = ParseTags(escaped, base);
  if (size == 0) {
    FUZZ_CHECK(plain.empty());
  } else {
    FUZZ_CHECK(plain.size() == 1 && plain[0].text == text && plain[0].style == base);
  }

  Color c;
  (void)ParseColorName(text, c);
  return 0;
}
