// The container kinds the source targets open over an in-memory parent, with the
// parser that must accept what a successful change leaves behind, and a scratch
// directory for the targets that need real files (ZIP archives, host files).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/mem_source.hpp"
#include "formats/dsk.hpp"
#include "formats/scl.hpp"
#include "formats/sna.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "formats/tzx.hpp"
#include "formats/z80.hpp"
#include "snapshot/datasource_sna.hpp"
#include "snapshot/datasource_z80.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane::fuzz {

inline constexpr const char* kImagePath = "/mem/image";

struct FuzzImage {
  const char* name;
  SourcePtr (*open)(SourcePtr parent);
  bool (*parses)(ByteSpan image);
};

inline const FuzzImage kTRD{"trd", [](SourcePtr p) -> SourcePtr { return NewTRDDataSource(kImagePath, std::move(p)); },
                            [](ByteSpan b) { return ParseTRD(b).has_value(); }};
inline const FuzzImage kSCL{"scl", [](SourcePtr p) -> SourcePtr { return NewSCLDataSource(kImagePath, std::move(p)); },
                            [](ByteSpan b) { return ParseSCL(b).has_value(); }};
inline const FuzzImage kTAP{"tap", [](SourcePtr p) -> SourcePtr { return NewTAPDataSource(kImagePath, std::move(p)); },
                            [](ByteSpan b) { return ParseTAP(b).has_value(); }};
inline const FuzzImage kTZX{"tzx", [](SourcePtr p) -> SourcePtr { return NewTZXDataSource(kImagePath, std::move(p)); },
                            [](ByteSpan b) { return ParseTZX(b).has_value(); }};
inline const FuzzImage kSNA{"sna", [](SourcePtr p) -> SourcePtr { return NewSNADataSource(kImagePath, std::move(p)); },
                            [](ByteSpan b) { return ParseSNA(b).has_value(); }};
inline const FuzzImage kZ80{"z80", [](SourcePtr p) -> SourcePtr { return NewZ80DataSource(kImagePath, std::move(p)); },
                            [](ByteSpan b) { return ParseZ80(b).has_value(); }};
inline const FuzzImage kDSK{"dsk", [](SourcePtr p) -> SourcePtr { return NewDSKDataSource(kImagePath, std::move(p)); },
                            [](ByteSpan b) { return ParseDSK(b).has_value(); }};

/// A source of `kind` over an in-memory parent holding `image`.
struct MemImage : fixtures::MemImage<> {
  MemImage(const FuzzImage& kind, Bytes image)
      : fixtures::MemImage<>(kImagePath, std::move(image),
                             [&kind](const std::string&, SourcePtr p) { return kind.open(std::move(p)); }) {}
};

/// A directory for the files a target must put on disk, made once per process and
/// removed at exit. Memory-backed where the system has one, since every ZIP change
/// syncs its archive.
inline const std::string& ScratchDir() {
  struct Dir {
    std::string path;
    Dir() {
      std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
      std::string tmpl = base + "/tolvane-fuzz-XXXXXX";
      if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
      path = tmpl;
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Dir dir;
  return dir.path;
}

inline void WriteHostFile(const std::string& path, ByteSpan data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

/// Reads at most `limit` bytes of an item, so that a decompression bomb inside a
/// hostile archive costs neither memory nor time.
inline Result<Bytes> ReadItemPrefix(const PanelItem& item, std::size_t limit = 1 << 20) {
  auto reader = item.GetReader();
  if (!reader) return std::unexpected(reader.error());
  Bytes out;
  std::uint8_t buf[16384];
  while (out.size() < limit) {
    auto n = (*reader)->Read(std::span<std::uint8_t>(buf, sizeof buf));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    out.insert(out.end(), buf, buf + *n);
  }
  (*reader)->Close();
  return out;
}

}  // namespace tolvane::fuzz
