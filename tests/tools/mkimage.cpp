// Writes small sample images for the end-to-end tests: mkimage KIND PATH.
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures/trdos_fixtures.hpp"

using namespace tolvane;
using namespace tolvane::fixtures;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkimage trd3|trd0 PATH\n");
    return 2;
  }
  const std::string kind = argv[1];
  Bytes image;
  if (kind == "trd3") {
    // Three files: a BASIC loader and two code blocks.
    Bytes program = {0x00, 0x0A, 0x05, 0x00, 0xEF, 0x22, 0x22, 0xAF, 0x0D};  // 10 LOAD ""CODE
    image = MakeTRD({FileSpec("LOADER", 'B', 9, 9, BasicBody(program, {}, 10)), CodeFile("SCREEN", 27),
                     CodeFile("GAMECODE", 3)},
                    DiskSpec(0x16, "E2EDISK"));
  } else if (kind == "trd0") {
    image = MakeTRD({}, DiskSpec(0x16, "EMPTY"));
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}
