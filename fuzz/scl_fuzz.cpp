// SCL archives from arbitrary bytes: the length, validation and parsing agree, a
// well-formed archive rebuilds byte for byte (one cut short into a whole archive of the
// same files), and its files fit a TRD image as they are.
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "fuzz_check.hpp"
#include "records.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(scl) {
  const ByteSpan in(data, size);
  auto expected = calculateSCLExpectedLength(in);
  const bool valid = ValidateSCL(in).has_value();
  const bool cut = SCLIsCut(in);
  if (valid) FUZZ_CHECK(expected.has_value() && (*expected == size || cut));
  auto parsed = ParseSCL(in);
  FUZZ_CHECK(parsed.has_value() == valid);
  if (!parsed) return 0;

  // build(parse(x)) of a well-formed archive is x; of one cut short, a whole archive
  // as long as the catalogue calls for, with the bytes that were there.
  auto built = BuildSCL(*parsed);
  FUZZ_CHECK(built.has_value());
  if (!cut) FUZZ_CHECK(built->size() == size && std::equal(built->begin(), built->end(), in.begin()));
  if (cut) {
    FUZZ_CHECK(built->size() == *expected && !SCLIsCut(*built));
    FUZZ_CHECK(std::equal(in.begin(), in.end(), built->begin()));
  }

  // parse(build(list)) through a TRD image, when the files fit one.
  if (parsed->size() <= static_cast<std::size_t>(kTRDMaxFiles)) {
    TRDMetadata meta;
    meta.Title = "FUZZ";
    auto trd = BuildTRD(*parsed, meta);
    if (trd) {
      auto back = ParseTRD(*trd);
      FUZZ_CHECK(back.has_value());
      // A name starting with a zero byte ends a TRD catalogue: such a file cannot be stored there.
      std::size_t keep = 0;
      while (keep < parsed->size() && (*parsed)[keep].FileName[0] != 0x00) ++keep;
      FUZZ_CHECK(fuzz::SameFiles(back->Files, std::span(*parsed).first(keep)));
    }
  }
  return 0;
}
