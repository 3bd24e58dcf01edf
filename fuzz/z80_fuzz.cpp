// Z80 snapshots and their decompressors on arbitrary bytes: parsing only succeeds
// for a valid header, pages never grow past their size, and the decompressors stop
// at the size of what they fill.
#include "formats/z80.hpp"
#include "fuzz_check.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(z80) {
  const ByteSpan in(data, size);
  FUZZ_CHECK(decompressZ80V1(in).size() <= kZ80V1RAMSize);
  FUZZ_CHECK(decompressZ80Block(in).size() <= kZ80PageSize);

  const bool valid = ValidateZ80(in).has_value();
  auto parsed = ParseZ80(in);
  if (!valid) FUZZ_CHECK(!parsed.has_value());
  if (!parsed) return 0;
  FUZZ_CHECK(parsed->Version >= 1 && parsed->Version <= 3);
  // Every block needs at least its 3-byte header in the file.
  FUZZ_CHECK(parsed->Blocks.size() <= 3 + size / 3);
  for (const Z80Block& b : parsed->Blocks) {
    FUZZ_CHECK(b.Data.size() <= kZ80PageSize);
    FUZZ_CHECK(b.DataOffset >= 0 && static_cast<std::size_t>(b.DataOffset) <= size);
    FUZZ_CHECK(b.RawLength >= 0 && static_cast<std::size_t>(b.DataOffset + b.RawLength) <= size);
    FUZZ_CHECK(!b.Name.empty());
  }
  return 0;
}
