// TZX images from arbitrary bytes: validation and the block walk agree, the
// blocks of a parsed file tile it exactly, so that writing the kept blocks back
// (as deleting and editing do) reproduces an unchanged file, and an edit that
// changes nothing gives every block back as it was. A file cut short tiles up to the
// few bytes that start no block; only its last block lacks bytes.
#include "formats/tzx.hpp"
#include "formats/tzx_parsers.hpp"
#include "fuzz_check.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(tzx) {
  const ByteSpan in(data, size);
  const bool valid = ValidateTZX(in).has_value();
  auto parsed = ParseTZX(in);
  if (!valid) FUZZ_CHECK(!parsed.has_value());
  if (!parsed) return 0;

  Bytes rebuilt = TZXFileHeader(in[8], in[9]);
  FUZZ_CHECK(std::equal(rebuilt.begin(), rebuilt.end(), in.begin()));
  int index = 0;
  for (const TZXBlock& b : *parsed) {
    FUZZ_CHECK(b.Missing == 0 || b.Index + 1 == static_cast<int>(parsed->size()));
    FUZZ_CHECK(b.Index == index++);
    FUZZ_CHECK(b.BlockOffset == static_cast<std::int64_t>(rebuilt.size()));
    FUZZ_CHECK(b.Size == static_cast<std::int64_t>(b.FullBlockData.size()));
    FUZZ_CHECK(!b.FullBlockData.empty() && b.FullBlockData[0] == b.BlockID);
    FUZZ_CHECK(b.DurationMs >= 0);
    if (b.Missing > 0) {
      // A block cut short lists what it holds and takes no edit.
      FUZZ_CHECK(!TZXBlockWithEdit(b, b.RawData).has_value());
      rebuilt.insert(rebuilt.end(), b.FullBlockData.begin(), b.FullBlockData.end());
      continue;
    }
    // Only standard, turbo and pure data blocks carry tape data; they show flag and data.
    if (b.TapeFile) {
      FUZZ_CHECK(b.BlockID == 0x10 || b.BlockID == 0x11 || b.BlockID == 0x14);
      FUZZ_CHECK(!b.RawData.empty() && b.RawData.size() < b.FullBlockData.size());
    } else {
      FUZZ_CHECK(b.RawData == b.FullBlockData);
      FUZZ_CHECK(b.EditableFrom >= 1 && b.EditableFrom <= b.Size);
    }
    // Saving what an editor opened unchanged gives the block back byte for byte.
    auto same = TZXBlockWithEdit(b, b.RawData);
    FUZZ_CHECK(same.has_value() && *same == b.FullBlockData);
    rebuilt.insert(rebuilt.end(), b.FullBlockData.begin(), b.FullBlockData.end());
  }
  FUZZ_CHECK(rebuilt.size() <= size && std::equal(rebuilt.begin(), rebuilt.end(), in.begin()));
  // Bytes left out start a block whose fields that give its length are cut.
  if (rebuilt.size() < size) FUZZ_CHECK(parsed->empty() || parsed->back().Missing == 0);

  // Each whole block parses alone at its own offset to the same extent.
  for (const TZXBlock& b : *parsed) {
    if (b.Missing > 0) continue;
    auto one = parseTZXBlock(in, b.BlockID, static_cast<std::size_t>(b.BlockOffset) + 1, b.Index, in[8]);
    FUZZ_CHECK(one.has_value());
    FUZZ_CHECK(one->second == static_cast<std::size_t>(b.BlockOffset + b.Size));
  }
  return 0;
}
