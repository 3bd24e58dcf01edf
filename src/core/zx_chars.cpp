// Spectrum characters as display text.
#include "core/zx_chars.hpp"

namespace tolvane {

std::string ZXCharToString(std::uint8_t b) {
  if (b == 0x00 || b == 0x20) return " ";
  if (b == 0x01) return "§";
  if (b == 0x60) return "£";
  if (b == 0x7F) return "©";
  if (b >= 0x21 && b <= 0x7E) return std::string(1, static_cast<char>(b));
  return "?";
}

std::string ZXBytesToString(ByteSpan bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (auto b : bytes) out += ZXCharToString(b);
  return out;
}

}  // namespace tolvane
