// ZX BASIC listings of arbitrary bytes: never a crash, valid UTF-8 lines out, and a
// listing no longer than the longest expansion of every byte.
#include "fuzz_check.hpp"
#include "helpers/encoding.hpp"
#include "helpers/zx_basic.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(zx_basic) {
  const std::span<const std::uint8_t> in(data, size);
  const auto listing = ConvertZXBasic(in);
  if (!listing) return 0;
  FUZZ_CHECK(!listing->empty() && listing->back() == '\n');
  FUZZ_CHECK(IsValidUTF8(std::span(reinterpret_cast<const std::uint8_t*>(listing->data()), listing->size())));
  // A token expands to at most " RANDOMIZE " and a graphics character to three UTF-8
  // bytes; each line adds its number.
  FUZZ_CHECK(listing->size() <= 16 * size + 16);
  return 0;
}
