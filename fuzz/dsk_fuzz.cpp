// DSK disk images from arbitrary bytes: parsing only succeeds for a valid image, and
// every extracted file holds exactly its stated size.
#include "formats/dsk.hpp"
#include "fuzz_check.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(dsk) {
  const ByteSpan in(data, size);
  const bool valid = ValidateDSK(in).has_value();
  auto parsed = ParseDSK(in);
  if (!valid) FUZZ_CHECK(!parsed.has_value());
  if (!parsed) return 0;
  for (const DSKFileEntry& f : parsed->Files) {
    FUZZ_CHECK(f.Size >= 0 && f.Data.size() == static_cast<std::size_t>(f.Size));
    FUZZ_CHECK(f.UserNumber <= 15);
    if (f.Plus3) (void)dskPlus3TypeName(f.Plus3->FileType);
  }
  (void)checkSectorLooksLikeDir(in, true);
  (void)parseDSKDirectory(in);
  (void)parsePlus3DOSHeader(in);
  return 0;
}
