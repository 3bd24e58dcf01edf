// TAP images from arbitrary bytes: validation and parsing agree, a rebuild always
// parses again to the same list (a tape cut short to a whole one holding what is
// present), a well-formed tape rebuilds byte for byte, and its blocks carry over into
// TZX Standard Data blocks.
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "fuzz_check.hpp"
#include "records.hpp"

using namespace tolvane;

namespace {

struct Walk {
  std::size_t blocks = 0;
  bool wellFormed = true;    // rebuilding reproduces the bytes
  bool headerOf255 = false;  // a header whose type byte reads as "no header"
};

// Looks at the raw blocks of a valid TAP for what the rebuild cannot reproduce: wrong
// checksums, a non-Program header whose parameter 2 is not 32768, a header not followed
// by a data block of flag 0xFF, a header of type 255 (the list model's marker for
// blocks without header), and a tape cut short. Every length word counts as a block.
Walk walkBlocks(ByteSpan tap) {
  Walk w;
  std::size_t off = 0;
  bool expectData = false;
  while (off + 2 <= tap.size()) {
    const std::size_t n = LE16(tap, off);
    if (n > tap.size() - off - 2) {
      ++w.blocks;
      w.wellFormed = false;
      return w;
    }
    const std::uint8_t flag = tap[off + 2];
    const ByteSpan body = tap.subspan(off + 3, n - 2);
    if (TapeChecksum(flag, body) != tap[off + 1 + n]) w.wellFormed = false;
    const bool header = flag == 0x00 && n == 19;
    if (expectData && flag != 0xFF) w.wellFormed = false;
    if (header) {
      if (body[0] == 0xFF) w.headerOf255 = true;
      if (body[0] != 0x00 && LE16(body, 15) != kNoAutostart) w.wellFormed = false;
      expectData = true;
    } else {
      expectData = false;
    }
    ++w.blocks;
    off += 2 + n;
  }
  if (expectData || off != tap.size()) w.wellFormed = false;
  if (w.headerOf255) w.wellFormed = false;
  return w;
}

}  // namespace

TOLVANE_FUZZ_TARGET(tap) {
  const ByteSpan in(data, size);
  const bool valid = ValidateTAP(in).has_value();
  auto parsed = ParseTAP(in);
  FUZZ_CHECK(parsed.has_value() == valid);
  if (!parsed) return 0;

  const Walk walk = walkBlocks(in);
  auto built = BuildTAP(*parsed);
  FUZZ_CHECK(built.has_value());
  FUZZ_CHECK(ValidateTAP(*built).has_value() && !TAPIsCut(*built));
  if (walk.wellFormed)
    FUZZ_CHECK(built->size() == size && std::equal(built->begin(), built->end(), in.begin()));

  auto reparsed = ParseTAP(*built);
  FUZZ_CHECK(reparsed.has_value());
  if (!walk.headerOf255) FUZZ_CHECK(fuzz::SameEntries(*reparsed, *parsed));
  // After one rebuild the tape is in its normal form.
  auto rebuilt = BuildTAP(*reparsed);
  FUZZ_CHECK(rebuilt.has_value() && *rebuilt == *built);

  // Every TAP block becomes one Standard Data block.
  Bytes tzx = TZXFileHeader(1, 20);
  const Bytes blocks = TAPBlocksToTZX(in, 1000);
  tzx.insert(tzx.end(), blocks.begin(), blocks.end());
  auto tzxBlocks = ParseTZX(tzx);
  FUZZ_CHECK(tzxBlocks.has_value());
  FUZZ_CHECK(tzxBlocks->size() == walk.blocks);
  for (const TZXBlock& b : *tzxBlocks) FUZZ_CHECK(b.BlockID == 0x10 && b.TapeFile.has_value());
  return 0;
}
