// TRD images from arbitrary bytes: validation and parsing never fail apart, and a
// parsed catalogue survives a rebuild as TRD, as SCL and as Hobeta files.
#include <algorithm>

#include "formats/hobeta.hpp"
#include "formats/hobeta_parse.hpp"
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "fuzz_check.hpp"
#include "records.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(trd) {
  const ByteSpan in(data, size);
  const bool valid = ValidateTRD(in).has_value();
  auto parsed = ParseTRD(in);
  FUZZ_CHECK(parsed.has_value() == valid);
  if (!parsed) return 0;

  const std::vector<trdos::File>& files = parsed->Files;
  FUZZ_CHECK(files.size() <= static_cast<std::size_t>(kTRDMaxFiles));
  for (const trdos::File& f : files) {
    FUZZ_CHECK(f.Data.size() % trdos::kSectorSize == 0);
    FUZZ_CHECK(f.Data.size() <= trdos::kMaxFileBytes);
    const Bytes raw = trdos::ExtractRawData(f.Data, f.FileExt, f.Start, f.Length);
    FUZZ_CHECK(raw.size() <= f.Data.size());
    const std::span<const std::uint8_t, 8> name(f.FileName.data(), 8);
    FUZZ_CHECK(fuzz::IsSingleEntryName(hobeta::GenerateFileName(name, f.FileExt)));

    // Hobeta packing keeps every non-empty file whole.
    if (!f.Data.empty()) {
      hobeta::Header h;
      std::copy_n(f.FileName.begin(), 8, h.Name.begin());
      h.Type = f.FileExt;
      h.Start = f.Start;
      h.Length = f.Length;
      const Bytes packed = hobeta::Create(f.Data, h);
      auto back = hobeta::Parse(packed);
      FUZZ_CHECK(back.has_value());
      FUZZ_CHECK(back->data == f.Data);
      FUZZ_CHECK(back->header.Name == h.Name && back->header.Type == h.Type &&
                 back->header.Start == h.Start && back->header.Length == h.Length);
    }
  }

  // parse(build(list)) returns the list, and the header fields that the image keeps.
  auto built = BuildTRD(files, parsed->Meta);
  if (built) {
    auto again = ParseTRD(*built);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(fuzz::SameFiles(again->Files, files));
    FUZZ_CHECK(again->Meta.Title == parsed->Meta.Title);
    FUZZ_CHECK(again->Meta.Password == parsed->Meta.Password);
    FUZZ_CHECK(again->Meta.DiskType == parsed->Meta.DiskType);
    FUZZ_CHECK(again->Meta.NumFiles == static_cast<int>(files.size()));
    const auto deleted =
        std::count_if(files.begin(), files.end(), [](const trdos::File& f) { return f.FileName[0] == 0x01; });
    FUZZ_CHECK(again->Meta.NumDeleted == deleted);
    FUZZ_CHECK(built->size() == static_cast<std::size_t>(TRDLogicalTracks(parsed->Meta.DiskType)) * 16 * 256);
  }

  // The same list as an SCL archive.
  auto scl = BuildSCL(files);
  FUZZ_CHECK(scl.has_value());
  FUZZ_CHECK(ValidateSCL(*scl).has_value());
  auto fromScl = ParseSCL(*scl);
  FUZZ_CHECK(fromScl.has_value());
  FUZZ_CHECK(fuzz::SameFiles(*fromScl, files));
  return 0;
}
