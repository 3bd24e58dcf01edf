// Hobeta files from arbitrary bytes: recognition and unpacking agree, a file with
// the usual zero at offset 13 repacks byte for byte, and its host name is one entry.
#include <algorithm>

#include "formats/hobeta.hpp"
#include "formats/hobeta_parse.hpp"
#include "fuzz_check.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(hobeta) {
  const ByteSpan in(data, size);
  const bool isHobeta = hobeta::IsHobeta(in);
  if (isHobeta) FUZZ_CHECK(hobeta::HeaderChecksumOK(in));
  const hobeta::Header header = hobeta::ReadHeader(in);
  FUZZ_CHECK(fuzz::IsSingleEntryName(
      hobeta::GenerateFileName(std::span<const std::uint8_t, 8>(header.Name), header.Type)));

  auto parsed = hobeta::Parse(in);
  FUZZ_CHECK(parsed.has_value() == isHobeta);
  if (!parsed) return 0;
  const std::size_t sectors = in[14];
  FUZZ_CHECK(parsed->data.size() == sectors * 256);

  const Bytes packed = hobeta::Create(parsed->data, parsed->header);
  FUZZ_CHECK(hobeta::IsHobeta(packed));
  FUZZ_CHECK(packed.size() == 17 + sectors * 256);
  if (in[13] == 0) FUZZ_CHECK(std::equal(packed.begin(), packed.end(), in.begin()));
  auto again = hobeta::Parse(packed);
  FUZZ_CHECK(again.has_value() && again->data == parsed->data);
  return 0;
}
