// Writes the seed corpus of the fuzz targets: one directory per target under the
// given root, a few valid inputs in each.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "seeds.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_ROOT\n", argv[0]);
    return 2;
  }
  namespace stdfs = std::filesystem;
  const stdfs::path root = argv[1];
  tolvane::fuzz::ForEachSeed([&](const std::string& target, const std::string& name, const tolvane::Bytes& data) {
    const stdfs::path dir = root / target;
    stdfs::create_directories(dir);
    std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  });
  return 0;
}
