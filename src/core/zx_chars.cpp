// Spectrum characters as display text.
#include "core/zx_chars.hpp"

namespace tolvane {

std::string ZXCharToString(std::uint8_t b) {
  if (b == 0x00 || b == 0x20) return " ";
  if (b == 0x01) return "§";
  if (b == 0x60) return "£";
  if (b == 0x7F) return "©";
  // The checks above run first, so 0x60 shows as "£" and not as a backquote.
  if (b >= 0x21 && b <= 0x7E) return std::string(1, static_cast<char>(b));
  return "?";
}

std::string ZXBytesToString(ByteSpan bytes) {
  std::string out;
  // Only a lower bound: "§", "£" and "©" each take more than one byte of output.
  out.reserve(bytes.size());
  for (auto b : bytes) out += ZXCharToString(b);
  return out;
}

std::string ZXTextToBytes(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    // Bytes below 0x80 pass through unchanged, control characters included.
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    // One character: the lead byte and its continuation bytes.
    const std::size_t start = pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    // `rest` holds the continuation bytes only. For "£" (C2 A3) it is "\xA3", which gives 0x60.
    // Any other multi-byte character gives a single '?', whatever its length.
    const std::string_view rest = text.substr(start, pos - start);
    char b = '?';
    if (lead == 0xC2 && rest == "\xA7") b = '\x01';  // §
    if (lead == 0xC2 && rest == "\xA3") b = '\x60';  // £
    if (lead == 0xC2 && rest == "\xA9") b = '\x7F';  // ©
    out += b;
  }
  return out;
}

std::string ZXNameBytes(std::string_view text, std::size_t width) {
  std::string out = ZXTextToBytes(text);
  // Each character is now one byte, so resize cuts or pads by characters. For example, "£AB" at
  // width 8 gives 0x60, 'A', 'B' and five spaces.
  out.resize(width, ' ');
  return out;
}

}  // namespace tolvane
