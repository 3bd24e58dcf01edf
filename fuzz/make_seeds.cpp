// Writes a small seed corpus for the fuzz targets from the test fixture builders:
// one directory per target under the given root, a few valid files in each.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"

using namespace tolvane;
using namespace tolvane::fixtures;

namespace {

namespace stdfs = std::filesystem;

stdfs::path gRoot;

void Seed(const std::string& target, const std::string& name, const Bytes& data) {
  const stdfs::path dir = gRoot / target;
  stdfs::create_directories(dir);
  std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A TRD image cut after the last used sector: parsing accepts it and the inputs stay small.
TRDSpec Cut(std::uint8_t type, std::size_t sectors) {
  TRDSpec d = DiskSpec(type, "SEED", "pw");
  d.imageSize = sectors * 256;
  return d;
}

void TRDOSSeeds() {
  const Bytes program = Counting(40, 10);
  TRDOSFileSpec basic = FileSpec("boot", 'B', 40, 40, BasicBody(program, Bytes(8, 3), 10));
  TRDOSFileSpec code = CodeFile("code", 2, 7);
  TRDOSFileSpec gone = CodeFile("\x01gone", 1, 9);
  TRDOSFileSpec data = FileSpec("arr", 'D', 0, 300, Counting(300, 1));

  Seed("trd", "empty.trd", MakeTRD({}, Cut(0x16, 16)));
  Seed("trd", "three.trd", MakeTRD({basic, code, gone}, Cut(0x16, 16 + 4)));
  Seed("trd", "40x1.trd", MakeTRD({data, code}, Cut(0x19, 16 + 4)));
  Seed("trd", "truncated.trd", MakeTRD({code, basic}, Cut(0x17, 10)));

  Seed("scl", "empty.scl", MakeSCL({}));
  Seed("scl", "three.scl", MakeSCL({basic, code, gone}));
  Seed("scl", "one.scl", MakeSCL({data}));

  Seed("hobeta", "boot.$B", MakeHobeta(basic));
  Seed("hobeta", "code.$C", MakeHobeta(code));
  Bytes trailing = MakeHobeta(data);
  trailing.push_back(0x55);
  Seed("hobeta", "trailing.$D", trailing);
}

void TapeSeeds() {
  const Bytes program = Counting(30, 1);
  const Bytes code = Counting(64, 0x40);
  const Bytes tap = Concat({TapHeaderFile(0, "loader", 10, 30, program),
                            TapHeaderFile(3, "code", 32768, 32768, code), TapBlock(0xFF, Counting(20)),
                            TapHeaderBlock(1, "alone", 5, 0x8100, 0x8000), TapBlock(0x42, Counting(3))});
  Seed("tap", "empty.tap", {});
  Seed("tap", "mixed.tap", tap);
  Seed("tap", "one.tap", TapHeaderFile(3, "screen", 16384, 32768, Counting(100)));

  Bytes turboBody(18, 0);
  const Bytes turboData = TapeData(0xFF, Counting(16));
  turboBody[15] = static_cast<std::uint8_t>(turboData.size());
  turboBody.insert(turboBody.end(), turboData.begin(), turboData.end());
  Bytes text{5};
  const Bytes hello = ToBytes("hello");
  text.insert(text.end(), hello.begin(), hello.end());
  Seed("tzx", "standard.tzx",
       TzxFile(1, 20,
               {TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "code", 64, 32768, 32768))),
                TzxStandardData(1000, TapeData(0xFF, code))}));
  Seed("tzx", "blocks.tzx",
       TzxFile(
           1, 20,
           {TzxBlock(0x30, text), TzxBlock(0x20, Bytes{0xE8, 0x03}), TzxBlock(0x11, turboBody),
            TzxBlock(0x12, Bytes{0x78, 0x08, 0x97, 0x0C}), TzxBlock(0x13, Bytes{2, 0x9B, 0x02, 0xDF, 0x02}),
            TzxBlock(0x21, Bytes{1, 'g'}), TzxBlock(0x22, {}), TzxBlock(0x24, Bytes{2, 0}),
            TzxBlock(0x25, {}), TzxBlock(0x32, Bytes{3, 0, 1, 0, 'x'}), TzxBlock(0x5A, Bytes(9, 0)),
            TzxBlock(0x77, Bytes{1, 0, 0, 0, 0xAA})}));
  Seed("tzx", "v0.tzx", TzxFile(0, 10, {TzxBlock(0x20, Bytes{0, 0})}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_ROOT\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  TRDOSSeeds();
  TapeSeeds();
  return 0;
}
