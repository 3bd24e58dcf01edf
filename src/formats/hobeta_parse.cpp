// Hobeta unpacking.
#include "formats/hobeta_parse.hpp"

#include "formats/trdos_file.hpp"

namespace tolvane::hobeta {

Result<Parsed> Parse(ByteSpan data) {
  if (!IsHobeta(data)) return Fail("not a valid Hobeta file");
  Parsed p;
  p.header = ReadHeader(data);
  // IsHobeta has already checked that the header and every declared sector are present, so this
  // subspan is in range. Any trailing bytes are dropped.
  const std::size_t size = data[14] * trdos::kSectorSize;
  const ByteSpan body = data.subspan(kHeaderSize, size);
  p.data.assign(body.begin(), body.end());
  return p;
}

}  // namespace tolvane::hobeta
