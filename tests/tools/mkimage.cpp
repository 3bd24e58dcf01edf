// Writes small sample images for the end-to-end tests: mkimage KIND PATH. With
// "list PATH" it reads an SCL image back with the program's own parser and prints
// one "NAME.T LENGTH" line per file, or fails when the image does not parse.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"

using namespace tolvane;
using namespace tolvane::fixtures;

namespace {

int listSCL(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto files = ParseSCL(data);
  if (!files) {
    std::fprintf(stderr, "%s: %s\n", path, files.error().message.c_str());
    return 1;
  }
  for (const auto& f : *files) {
    std::string name(f.FileName.begin(), f.FileName.begin() + 8);
    name.erase(name.find_last_not_of(' ') + 1);
    std::printf("%s.%c %u\n", name.c_str(), static_cast<char>(f.FileExt), static_cast<unsigned>(f.Length));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkimage trd3|trd0|scl0|tzx|tzxturbo|bigtap|list PATH\n");
    return 2;
  }
  const std::string kind = argv[1];
  if (kind == "list") return listSCL(argv[2]);
  Bytes image;
  if (kind == "trd3") {
    // Three files: a BASIC loader and two code blocks.
    Bytes program = {0x00, 0x0A, 0x05, 0x00, 0xEF, 0x22, 0x22, 0xAF, 0x0D};  // 10 LOAD ""CODE
    image = MakeTRD({FileSpec("LOADER", 'B', 9, 9, BasicBody(program, {}, 10)), CodeFile("SCREEN", 27),
                     CodeFile("GAMECODE", 3)},
                    DiskSpec(0x16, "E2EDISK"));
  } else if (kind == "trd0") {
    image = MakeTRD({}, DiskSpec(0x16, "EMPTY"));
  } else if (kind == "scl0") {
    image = MakeSCL({});
  } else if (kind == "tzx") {
    // A Program "demo" (10 PRINT "hi") as header and data blocks.
    const Bytes program = {0x00, 0x0A, 0x06, 0x00, 0xF5, 0x22, 0x68, 0x69, 0x22, 0x0D};
    image = TzxFile(1, 20, {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "demo", 10, 10, 10))),
                            TzxStandardData(1000, TapeData(0xFF, program))});
  } else if (kind == "tzxturbo") {
    // A Program "demo" (10 PRINT "hi", LINE 10), a text block, a CODE file "code" and a
    // headerless turbo block, as a game with a turbo loader is laid out.
    const Bytes program = {0x00, 0x0A, 0x06, 0x00, 0xF5, 0x22, 0x68, 0x69, 0x22, 0x0D};
    const Bytes code = Counting(300, 1);
    const Bytes turbo = Counting(500, 77);
    const Bytes text = {0x30, 0x05, 'h', 'e', 'l', 'l', 'o'};
    image = TzxFile(1, 20, {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "demo", 10, 10, 10))),
                            TzxStandardData(1000, TapeData(0xFF, program)), text,
                            TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "code", 300, 32768, 32768))),
                            TzxStandardData(1000, TapeData(0xFF, code)), TzxTurboData(1000, TapeData(0xFF, turbo))});
  } else if (kind == "bigtap") {
    // About 60 MiB of tape: 15,000 code files of 4 KiB, named f00000, f00001, ...
    const Bytes data(4096, 0xAA);
    for (int i = 0; i < 15000; ++i) {
      char name[11];
      std::snprintf(name, sizeof name, "f%05d", i);
      const Bytes file = TapHeaderFile(3, name, 32768, 32768, data);
      image.insert(image.end(), file.begin(), file.end());
    }
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}
