// The Z80 disassembler on arbitrary code: any bytes at any origin give a listing
// whose line index matches its text and whose size stays linear in the input; the
// address parser accepts what the listing's number forms print.
#include <fmt/format.h>

#include <string_view>

#include "fuzz_check.hpp"
#include "helpers/disasm.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(disasm) {
  if (size < 3) return 0;
  const std::uint16_t origin = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
  const bool hex = (data[2] & 1) != 0;
  const std::span<const std::uint8_t> code(data + 3, size - 3);

  const std::string text = Disassemble(code, origin, hex);
  const DisasmListing listing = DisassembleListing(code, origin, hex);
  FUZZ_CHECK(listing.text == text);
  // "org", at most one label and one instruction line per byte, a few dozen bytes a line.
  FUZZ_CHECK(listing.LineCount() >= 1 && listing.LineCount() <= 1 + 2 * code.size());
  FUZZ_CHECK(text.size() <= 64 * (code.size() + 1));
  for (std::size_t i = 0; i < listing.LineCount(); ++i) {
    const std::size_t start = listing.lineStarts[i];
    FUZZ_CHECK(start < text.size() || (start == text.size() && i + 1 == listing.LineCount()));
    FUZZ_CHECK(start == 0 || text[start - 1] == '\n');
    FUZZ_CHECK(listing.Line(i).find('\n') == std::string_view::npos);
  }

  // Every way of writing the origin that the address field accepts.
  for (const std::string& s : {fmt::format("#{:04x}", origin), fmt::format("0x{:X}", origin),
                               fmt::format("{:x}h", origin), fmt::format(" {} ", origin)}) {
    const auto parsed = ParseAddress(s);
    FUZZ_CHECK(parsed.has_value() && *parsed == origin);
  }
  (void)ParseAddress(std::string_view(reinterpret_cast<const char*>(code.data()), code.size()));
  return 0;
}
