// SCL archives from arbitrary bytes: the length, validation and parsing agree, a
// well-formed archive rebuilds byte for byte, and its files fit a TRD image as they are.
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "fuzz_check.hpp"
#include "records.hpp"

using namespace tolvane;

TOLVANE_FUZZ_TARGET(scl) {
  const ByteSpan in(data, size);
  auto expected = calculateSCLExpectedLength(in);
  const bool valid = ValidateSCL(in).has_value();
  if (valid) FUZZ_CHECK(expected.has_value() && *expected == size);
  auto parsed = ParseSCL(in);
  FUZZ_CHECK(parsed.has_value() == valid);
  if (!parsed) return 0;

  // build(parse(x)) of a well-formed archive is x.
  auto built = BuildSCL(*parsed);
  FUZZ_CHECK(built.has_value());
  FUZZ_CHECK(built->size() == size && std::equal(built->begin(), built->end(), in.begin()));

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
