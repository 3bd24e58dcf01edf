// SNA snapshots from arbitrary bytes: parsing needs validation, a parsed
// snapshot writes back byte for byte (one cut short as a whole one starting with
// the same bytes), and RAM dump edits keep both copies of a twice-stored bank the same.
#include <algorithm>

#include "formats/sna.hpp"
#include "fuzz_check.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(sna) {
  const ByteSpan in(data, size);
  const bool valid = ValidateSNA(in).has_value();
  auto parsed = ParseSNA(in);
  FUZZ_CHECK(parsed.has_value() == valid);
  if (!parsed) return 0;

  auto built = BuildSNA(*parsed);
  FUZZ_CHECK(built.has_value());
  // A snapshot cut short rebuilds whole: what was there, then zeros.
  if (!parsed->Cut) FUZZ_CHECK(built->size() == size);
  if (parsed->Cut) FUZZ_CHECK(built->size() > size && ValidateSNA(*built) && !ParseSNA(*built)->Cut);
  FUZZ_CHECK(std::equal(in.begin(), in.end(), built->begin()));

  // No edit changes nothing; one changed byte shows in both copies of its bank.
  auto same = MergeSNARAMDumpEdit(*parsed, parsed->RAMDump);
  FUZZ_CHECK(same.has_value() && *same == parsed->RAMDump);
  Bytes edited = parsed->RAMDump;
  const std::size_t at = (static_cast<std::size_t>(in[0]) << 8 | in[1]) * 3 % edited.size();
  edited[at] ^= 0xA5;
  auto merged = MergeSNARAMDumpEdit(*parsed, edited);
  FUZZ_CHECK(merged.has_value() && (*merged)[at] == edited[at]);
  if (const auto bank = SNADoubleStoredBank(*parsed)) {
    const std::size_t paged = 2 * kSNABankSize;  // 0xC000 - 0x4000
    const std::size_t fixed = *bank == 5 ? 0 : kSNABankSize;
    for (std::size_t i = 0; i < kSNABankSize; ++i)
      FUZZ_CHECK((*merged)[fixed + i] == (*merged)[paged + i] || parsed->RAMDump[fixed + i] != parsed->RAMDump[paged + i]);
  }
  return 0;
}
