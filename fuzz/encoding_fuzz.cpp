// Character-set guessing and decoding of arbitrary bytes: the guess is one of the four
// sets (UTF-8 for valid UTF-8), and every code page decodes to valid UTF-8.
#include "fuzz_check.hpp"
#include "helpers/encoding.hpp"

using namespace tolvane;

namespace {
bool validUTF8(const std::string& s) {
  return IsValidUTF8(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}
}  // namespace

TOLVANE_FUZZ_TARGET(encoding) {
  const std::span<const std::uint8_t> in(data, size);
  const int guess = detectEncoding(in);
  FUZZ_CHECK(guess >= 0 && guess < static_cast<int>(kEncodingNames.size()));
  const bool utf8 = IsValidUTF8(in);
  if (utf8) FUZZ_CHECK(guess == 0);

  for (int index = -1; index <= static_cast<int>(kEncodingNames.size()); ++index) {
    const std::string text = DecodeText(in, index);
    const bool codePage = index >= 1 && index < static_cast<int>(kEncodingNames.size());
    if (codePage) {
      FUZZ_CHECK(validUTF8(text));
      FUZZ_CHECK(text.size() <= 3 * size);
    } else {
      FUZZ_CHECK(text == std::string(in.begin(), in.end()));
    }
  }
  return 0;
}
