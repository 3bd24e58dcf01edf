// Every copy route at once: each kind of source holding the same Spectrum files is copied
// whole into each writable kind of destination, and what arrives is read back with the
// format code and compared with what was sent.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "containers/zip_test_support.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/hobeta.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "formats/trdos_file.hpp"
#include "formats/tzx.hpp"
#include "dsk/datasource_dsk.hpp"
#include "fs/datasource_fs.hpp"
#include "ops/copy_run.hpp"
#include "snapshot/datasource_sna.hpp"
#include "snapshot/datasource_z80.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// Headerless stands for a tape block with no header, so it has no name, no type and no load
// address.
enum class Kind { Basic, Code, Headerless };

// One Spectrum file as the user sees it, whatever holds it.
struct ZxFile {
  std::string name;  // as the source names it (host sources: the base name)
  Kind kind = Kind::Code;
  std::optional<std::uint16_t> start;  // CODE: load address, when the source holds one
  std::optional<std::uint16_t> line;   // BASIC: autostart line, when the source holds one
  std::uint16_t programLength = 0;     // BASIC: the program without its variables
  Bytes payload;                       // the file's own bytes: no header, padding or trailer
};

// The autostart trailer TR-DOS keeps after a BASIC program: 0x80 0xAA and the line.
Bytes Trailer(std::uint16_t line) {
  return {0x80, 0xAA, static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(line >> 8)};
}

// A tokenised "10 PRINT 1" followed by the number variable a = 5.
Bytes Program() { return {0x00, 0x0A, 0x09, 0x00, 0xF5, 0x31, 0x0E, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0D}; }
Bytes Variables() { return {0x61, 0x00, 0x00, 0x05, 0x00, 0x00}; }

// The payload is the 13 program bytes followed by the 6 variable bytes, 19 in all, and
// programLength stays 13, so readers can tell where the variables begin.
ZxFile BasicFile() {
  Bytes p = Program();
  Bytes v = Variables();
  ZxFile f{"demo", Kind::Basic, std::nullopt, 10, static_cast<std::uint16_t>(p.size()), p};
  f.payload.insert(f.payload.end(), v.begin(), v.end());
  return f;
}
ZxFile CodeFile() { return {"code", Kind::Code, 32768, std::nullopt, 0, Counting(333, 7)}; }
// A name longer than any TR-DOS name; tapes hold it whole.
ZxFile LongFile() { return {"longname10", Kind::Code, 40000, std::nullopt, 0, Counting(100, 50)}; }
// A headerless file has an empty name, so the checks below match it by its bytes alone and skip
// the name checks.
ZxFile HeaderlessFile() { return {"", Kind::Headerless, std::nullopt, std::nullopt, 0, Counting(50, 200)}; }

// Cuts by bytes, keeping all of s when it is shorter: Cut("longname10", 8) gives "longname", and
// Cut("code", 8) gives "code".
std::string Cut(const std::string& s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }

// ---- sources -------------------------------------------------------------------------

struct Source {
  std::vector<ZxFile> files;  // what the user copies, in listing order
  // Whether host-side names of the files lose nothing of their Spectrum fields.
  bool hostNames = false;
  // The source holds no load addresses (host files).
  bool noStart = false;
};

// For BASIC the start field gets the whole size with variables (19) and the length field the
// program alone (13); FromTrdos reads them back through ProgramExtent. A CODE file must have a
// start here.
TRDOSFileSpec TrdosSpec(const ZxFile& f) {
  if (f.kind == Kind::Basic) {
    Bytes body = BasicBody(Program(), Variables(), f.line);
    return FileSpec(f.name, 'B', static_cast<std::uint16_t>(f.payload.size()), f.programLength, body);
  }
  return FileSpec(f.name, 'C', *f.start, static_cast<std::uint16_t>(f.payload.size()), f.payload);
}

// BASIC gets a header of type 0 carrying its autostart line and program length. CODE gets a header
// of type 3 carrying its start. A headerless file becomes a lone data block with flag 0xFF.
Bytes TapeFileBytes(const ZxFile& f) {
  if (f.kind == Kind::Headerless) return TapBlock(0xFF, f.payload);
  if (f.kind == Kind::Basic) return TapHeaderFile(0, f.name, *f.line, f.programLength, f.payload);
  return TapHeaderFile(3, f.name, *f.start, 32768, f.payload);
}

// Tape blocks of a TAP file as TZX standard data blocks.
std::vector<Bytes> TzxBlocksOf(const Bytes& tap) {
  std::vector<Bytes> out;
  for (std::size_t p = 0; p + 2 <= tap.size();) {
    const std::size_t n = tap[p] | (tap[p + 1] << 8);
    out.push_back(TzxStandardData(1000, ByteSpan(tap).subspan(p + 2, n)));
    p += 2 + n;
  }
  return out;
}

Bytes TextBlock(const std::string& text) {
  // The text goes in behind a single length byte, so "made for the route test" gives a body of 24
  // bytes.
  Bytes body{static_cast<std::uint8_t>(text.size())};
  body.insert(body.end(), text.begin(), text.end());
  return TzxBlock(0x30, body);
}

// A host file's bytes for a model file: a BASIC body keeps its autostart trailer.
Bytes HostBytes(const ZxFile& f) {
  if (f.kind == Kind::Basic) return BasicBody(Program(), Variables(), f.line);
  return f.payload;
}

struct SourceCase {
  const char* name;
  // Writes the source's file(s) under `dir` and opens it.
  std::function<SourcePtr(const TempDir& dir, const SourcePtr& host, Source& model)> open;
};

// Tapes hold all four kinds, including the headerless block and the ten-character name whole.
std::vector<ZxFile> TapeModel() { return {BasicFile(), CodeFile(), LongFile(), HeaderlessFile()}; }
// TR-DOS holds no headerless files, and names there have eight characters, so the long name is
// stored as "longname".
std::vector<ZxFile> TrdosModel() {
  ZxFile longName = LongFile();
  longName.name = "longname";
  return {BasicFile(), CodeFile(), longName};
}

SourcePtr HostFolder(const TempDir& dir, const std::string& sub) {
  return NewFsDataSource(dir / sub, nullptr, nullptr);
}

// Built once. Each case's index is its test parameter, so the order must stay in step with the
// Range in INSTANTIATE_TEST_SUITE_P.
const std::vector<SourceCase>& SourceCases() {
  static const std::vector<SourceCase> cases = {
      {"host",
       [](const TempDir& dir, const SourcePtr&, Source& m) -> SourcePtr {
         ZxFile basic = BasicFile();
         ZxFile code = CodeFile();
         // Host files carry no load address, so the model expects none, and the start checks are
         // skipped for these files.
         code.start.reset();
         ZxFile longName = LongFile();
         longName.name = "averylongname";
         longName.start.reset();
         // HostBytes adds the autostart trailer on disk, while the model's payload stays without
         // it; the matching below accepts either form.
         dir.Write("src/demo.bas", HostBytes(basic));
         dir.Write("src/code.bin", code.payload);
         dir.Write("src/averylongname.bin", longName.payload);
         m.files = {basic, code, longName};
         m.hostNames = true;
         m.noStart = true;
         return HostFolder(dir, "src");
       }},
      {"hobeta",
       [](const TempDir& dir, const SourcePtr&, Source& m) -> SourcePtr {
         m.files = TrdosModel();
         for (const auto& f : m.files) {
           // Each file is named after its type, as "demo.$B" or "code.$C".
           dir.Write(fmt::format("src/{}.${}", f.name, f.kind == Kind::Basic ? 'B' : 'C'), MakeHobeta(TrdosSpec(f)));
         }
         return HostFolder(dir, "src");
       }},
      {"trd",
       [](const TempDir& dir, const SourcePtr& host, Source& m) -> SourcePtr {
         m.files = TrdosModel();
         std::vector<TRDOSFileSpec> specs;
         for (const auto& f : m.files) specs.push_back(TrdosSpec(f));
         // The image is written under the temp dir and opened through the host source that covers
         // that dir.
         return NewTRDDataSource(dir.Write("s.trd", MakeTRD(specs)), host);
       }},
      {"scl",
       [](const TempDir& dir, const SourcePtr& host, Source& m) -> SourcePtr {
         m.files = TrdosModel();
         std::vector<TRDOSFileSpec> specs;
         for (const auto& f : m.files) specs.push_back(TrdosSpec(f));
         return NewSCLDataSource(dir.Write("s.scl", MakeSCL(specs)), host);
       }},
      {"tap",
       [](const TempDir& dir, const SourcePtr& host, Source& m) -> SourcePtr {
         m.files = TapeModel();
         Bytes tap;
         for (const auto& f : m.files) tap = Concat({tap, TapeFileBytes(f)});
         return NewTAPDataSource(dir.Write("s.tap", tap), host);
       }},
      {"tzx",
       [](const TempDir& dir, const SourcePtr& host, Source& m) -> SourcePtr {
         // Standard blocks, then a turbo and a pure data block, with blocks that hold no
         // data between them.
         m.files = TapeModel();
         // Two more headerless files, sent as a turbo block and a pure data block, so they are
         // appended to the model in the same order as their blocks.
         ZxFile turbo{"", Kind::Headerless, std::nullopt, std::nullopt, 0, Counting(70, 90)};
         ZxFile pure{"", Kind::Headerless, std::nullopt, std::nullopt, 0, Counting(80, 130)};
         Bytes tap;
         for (const auto& f : m.files) tap = Concat({tap, TapeFileBytes(f)});
         std::vector<Bytes> blocks = TzxBlocksOf(tap);
         // A text block ahead of the first data block checks that readers skip what holds no data.
         blocks.insert(blocks.begin(), TextBlock("made for the route test"));
         // Blocks 0x20, 0x21 and 0x22 carry no tape data, so they add nothing to the model.
         blocks.push_back(TzxBlock(0x20, Bytes{0xE8, 0x03}));
         blocks.push_back(TzxTurboData(1000, TapeData(0xFF, turbo.payload)));
         blocks.push_back(TzxBlock(0x21, Bytes{0x04, 'l', 'o', 'o', 'p'}));
         blocks.push_back(TzxPureData(1000, TapeData(0xFF, pure.payload)));
         blocks.push_back(TzxBlock(0x22, Bytes{}));
         m.files.push_back(turbo);
         m.files.push_back(pure);
         // The TZX header comes first, then the blocks in list order.
         Bytes tzx = TzxFile(1, 20, {});
         for (const auto& b : blocks) tzx = Concat({tzx, b});
         return NewTZXDataSource(dir.Write("s.tzx", tzx), host);
       }},
      {"zip",
       [](const TempDir& dir, const SourcePtr& host, Source& m) -> SourcePtr {
         ZxFile basic = BasicFile();
         ZxFile code = CodeFile();
         code.start.reset();
         ZxFile longName = LongFile();
         longName.name = "averylongname";
         longName.start.reset();
         const std::string arc = dir / "s.zip";
         ziptest::BuildZip(arc, {{"demo.bas", HostBytes(basic)},
                                 {"code.bin", code.payload},
                                 {"averylongname.bin", longName.payload}});
         m.files = {basic, code, longName};
         m.hostNames = true;
         m.noStart = true;
         return NewZIPDataSource(arc, "", host, nullptr);
       }},
      {"dsk",
       [](const TempDir& dir, const SourcePtr& host, Source& m) -> SourcePtr {
         ZxFile basic = BasicFile();
         ZxFile code = CodeFile();
         // CP/M keeps names in capitals and the length of a file without header in whole
         // 128-byte records.
         ZxFile raw{"RAW", Kind::Headerless, std::nullopt, std::nullopt, 0, Counting(128, 200)};
         // The model takes the capital names the disk stores, so the comparisons expect DEMO and
         // CODE.
         basic.name = "DEMO";
         code.name = "CODE";
         CPMDiskWriter w(CPMDiskSpec{});
         // DEMO and CODE get +3DOS headers, of type 0 with the line and program length and of type
         // 3 with the start. RAW goes in with no header.
         w.AddFile({0, "DEMO", "BAS", Plus3DOSFile(0, basic.payload, *basic.line, basic.programLength)});
         w.AddFile({0, "CODE", "BIN", Plus3DOSFile(3, code.payload, *code.start, 32768)});
         w.AddFile({0, "RAW", "", raw.payload});
         m.files = {basic, code, raw};
         return NewDSKDataSource(dir.Write("s.dsk", w.Image()), host);
       }},
      {"sna",
       [](const TempDir& dir, const SourcePtr& host, Source& m) -> SourcePtr {
         Bytes sna = SNA48();
         // A 48K snapshot lists its RAM as one dump from 16384.
         m.files.push_back({"", Kind::Code, 16384, std::nullopt, 0, Bytes(sna.begin() + 27, sna.end())});
         return NewSNADataSource(dir.Write("s.sna", sna), host);
       }},
      {"z80",
       [](const TempDir& dir, const SourcePtr& host, Source& m) -> SourcePtr {
         Bytes ram;
         // Three pages are laid out in this order. The model then expects one bank of 16384 bytes
         // for each, at 16384, 32768 and 49152 in turn.
         for (std::uint8_t page : {8, 4, 5}) {
           Bytes p = Z80PagePattern(page);
           ram.insert(ram.end(), p.begin(), p.end());
         }
         for (std::uint16_t i = 0; i < 3; ++i) {
           Bytes bank(ram.begin() + i * 16384, ram.begin() + (i + 1) * 16384);
           m.files.push_back({"", Kind::Code, static_cast<std::uint16_t>(16384 * (i + 1)), std::nullopt, 0, bank});
         }
         return NewZ80DataSource(dir.Write("s.z80", Z80V1(ram, true)), host);
       }},
  };
  return cases;
}

// ---- destinations --------------------------------------------------------------------

// One file as it arrived.
struct Arrived {
  std::string name;  // host destinations: the whole file name
  std::optional<Kind> kind;
  std::optional<std::uint16_t> start;
  std::optional<std::uint16_t> line;  // nullopt: the destination holds none
  Bytes payload;
};

// Drops trailing spaces and zero bytes, so "demo" padded to ten comes back as "demo" and an
// all-space field comes back empty.
std::string Trimmed(std::span<const std::uint8_t> name) {
  std::string s(name.begin(), name.end());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The payload is cut to ProgramExtent, and never past the data held, so sector padding and any
// BASIC trailer are left out. A BASIC line is kept only when FindAutostartLine finds one. CODE
// keeps its start.
std::vector<Arrived> FromTrdos(const std::vector<trdos::File>& files) {
  std::vector<Arrived> out;
  for (const auto& f : files) {
    Arrived a;
    a.name = Trimmed(std::span(f.FileName).first(8));
    a.kind = f.FileExt == 'B' ? Kind::Basic : Kind::Code;
    const std::size_t extent = trdos::ProgramExtent(f.FileExt, f.Start, f.Length);
    a.payload.assign(f.Data.begin(), f.Data.begin() + static_cast<std::ptrdiff_t>(std::min(extent, f.Data.size())));
    if (f.FileExt == 'B') {
      const std::uint16_t line = trdos::FindAutostartLine(f.Data, f.FileExt, f.Start, f.Length);
      if (line != trdos::kNoAutostart) a.line = line;
    } else {
      a.start = f.Start;
    }
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<Arrived> FromTape(const std::vector<TAPEntry>& entries) {
  std::vector<Arrived> out;
  for (const auto& e : entries) {
    Arrived a;
    if (e.HasHeader) {
      a.name = Trimmed(e.FileName);
      // Every header type other than 0 counts as code; these tests write only types 0 and 3.
      a.kind = e.FileType == 0 ? Kind::Basic : Kind::Code;
      if (e.FileType == 0) {
        // An autostart value of 32768 or more is read as no line, so the optional stays empty.
        if (e.AutostartLine < 32768) a.line = e.AutostartLine;
      } else {
        a.start = e.Start;
      }
    } else {
      a.kind = Kind::Headerless;
    }
    if (e.Data) a.payload = *e.Data;
    out.push_back(std::move(a));
  }
  return out;
}

// A hobeta file is read like a TR-DOS entry from the data after its 17-byte header. Any other file
// keeps all its bytes and leaves kind empty, which the checks below take to mean a raw file with
// no type.
std::vector<Arrived> FromHostFiles(const std::vector<std::pair<std::string, Bytes>>& files) {
  std::vector<Arrived> out;
  for (const auto& [name, bytes] : files) {
    Arrived a;
    a.name = name;
    if (hobeta::IsHobeta(bytes)) {
      hobeta::Header h = hobeta::ReadHeader(bytes);
      ByteSpan data = ByteSpan(bytes).subspan(17);
      a.kind = h.Type == 'B' ? Kind::Basic : Kind::Code;
      const std::size_t extent = trdos::ProgramExtent(h.Type, h.Start, h.Length);
      a.payload.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(extent, data.size())));
      if (h.Type == 'B') {
        const std::uint16_t line = trdos::FindAutostartLine(data, h.Type, h.Start, h.Length);
        if (line != trdos::kNoAutostart) a.line = line;
      } else {
        a.start = h.Start;
      }
    } else {
      a.payload = bytes;
    }
    out.push_back(std::move(a));
  }
  return out;
}

// hobeta goes to PlanCopy as its last argument. A nameLength of 0 turns off the check that reports
// cut names.
struct DestCase {
  const char* name;
  bool hobeta = false;
  std::size_t nameLength = 0;  // 0: host names
  std::function<SourcePtr(const TempDir&, const SourcePtr& host)> open;
  std::function<std::vector<Arrived>(const TempDir&)> read;
};

std::vector<std::pair<std::string, Bytes>> FolderFiles(const std::string& path) {
  std::vector<std::pair<std::string, Bytes>> out;
  for (const auto& e : fs::directory_iterator(path)) out.emplace_back(e.path().filename(), ReadFileBytes(e.path()));
  // Sorting by name makes the result independent of the directory's listing order.
  std::sort(out.begin(), out.end());
  return out;
}

// An archive holding one file of its own, which must stay.
SourcePtr ZipDestination(const TempDir& dir, const SourcePtr& host) {
  const std::string arc = dir / "d.zip";
  // keep.txt is already in the archive before the copy; ZipArrivals checks that it is still there
  // after the copy and that its bytes did not change.
  ziptest::BuildZip(arc, {{"keep.txt", ziptest::B("kept")}});
  return NewZIPDataSource(arc, "", host, nullptr);
}

// The archive's new entries as host files, after unzip -t passes on it.
std::vector<Arrived> ZipArrivals(const TempDir& dir) {
  const std::string arc = dir / "d.zip";
  // The archive's integrity is checked with unzip only when the tool is installed.
  if (ziptest::HaveTool("unzip")) ziptest::ExpectUnzipTestPasses(arc);
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& name : ziptest::EntryNames(arc)) {
    // Only the new entries count as arrivals, so keep.txt is left out of the match.
    if (name != "keep.txt") files.emplace_back(name, ziptest::EntryData(arc, name).value_or(Bytes{}));
  }
  EXPECT_EQ(ziptest::EntryData(arc, "keep.txt"), ziptest::B("kept"));
  return FromHostFiles(files);
}

const std::vector<DestCase>& DestCases() {
  static const std::vector<DestCase> cases = {
      {"folder raw", false, 0,
       [](const TempDir& dir, const SourcePtr&) -> SourcePtr {
         dir.MkDir("dst");
         return HostFolder(dir, "dst");
       },
       [](const TempDir& dir) { return FromHostFiles(FolderFiles(dir / "dst")); }},
      {"folder hobeta", true, 0,
       [](const TempDir& dir, const SourcePtr&) -> SourcePtr {
         dir.MkDir("dst");
         return HostFolder(dir, "dst");
       },
       [](const TempDir& dir) { return FromHostFiles(FolderFiles(dir / "dst")); }},
      {"trd", false, 8,
       [](const TempDir& dir, const SourcePtr& host) -> SourcePtr {
         return NewTRDDataSource(dir.Write("d.trd", MakeTRD({})), host);
       },
       [](const TempDir& dir) {
         auto img = ParseTRD(ReadFileBytes(dir / "d.trd"));
         EXPECT_TRUE(img) << img.error().message;
         return img ? FromTrdos(img->Files) : std::vector<Arrived>{};
       }},
      {"scl", false, 8,
       [](const TempDir& dir, const SourcePtr& host) -> SourcePtr {
         return NewSCLDataSource(dir.Write("d.scl", MakeSCL({})), host);
       },
       [](const TempDir& dir) {
         auto files = ParseSCL(ReadFileBytes(dir / "d.scl"));
         EXPECT_TRUE(files) << files.error().message;
         return files ? FromTrdos(*files) : std::vector<Arrived>{};
       }},
      {"tap", false, 10,
       [](const TempDir& dir, const SourcePtr& host) -> SourcePtr {
         return NewTAPDataSource(dir.Write("d.tap", Bytes{}), host);
       },
       [](const TempDir& dir) {
         const Bytes tap = ReadFileBytes(dir / "d.tap");
         // Every block's checksum must hold, as a loader checks it.
         for (std::size_t p = 0; p + 2 <= tap.size();) {
           const std::size_t n = tap[p] | (tap[p + 1] << 8);
           if (n < 2 || p + 2 + n > tap.size()) {
             ADD_FAILURE() << "cut block at " << p;
             break;
           }
           std::uint8_t x = 0;
           for (std::size_t i = 0; i < n; ++i) x ^= tap[p + 2 + i];
           EXPECT_EQ(x, 0) << "checksum of the block at " << p;
           p += 2 + n;
         }
         auto entries = ParseTAP(tap);
         EXPECT_TRUE(entries) << entries.error().message;
         return entries ? FromTape(*entries) : std::vector<Arrived>{};
       }},
      {"tzx", false, 10,
       [](const TempDir& dir, const SourcePtr& host) -> SourcePtr {
         return NewTZXDataSource(dir.Write("d.tzx", TzxFile(1, 20, {})), host);
       },
       [](const TempDir& dir) {
         auto blocks = ParseTZX(ReadFileBytes(dir / "d.tzx"));
         EXPECT_TRUE(blocks) << blocks.error().message;
         std::vector<TAPEntry> entries;
         if (!blocks) return std::vector<Arrived>{};
         for (std::size_t i = 0; i < blocks->size(); ++i) {
           const auto& b = (*blocks)[i];
           // A data block's tape bytes (flag to checksum) XOR to zero, as a loader checks.
           const std::size_t dataAt = b.BlockID == 0x10 ? 5 : b.BlockID == 0x11 ? 19 : b.BlockID == 0x14 ? 11 : 0;
           if (dataAt > 0 && b.FullBlockData.size() > dataAt) {
             std::uint8_t x = 0;
             for (std::size_t k = dataAt; k < b.FullBlockData.size(); ++k) x ^= b.FullBlockData[k];
             EXPECT_EQ(x, 0) << "checksum of block " << i;
           }
           if (!b.TapeFile) continue;
           entries.push_back(*b.TapeFile);
           // Skipping the next block keeps a header's data from being read a second time as a
           // headerless file.
           if (b.TapeFile->HasHeader && b.TapeFile->Data) ++i;  // its data block travels with it
         }
         return FromTape(entries);
       }},
      {"zip", false, 0,
       ZipDestination, ZipArrivals},
      {"zip hobeta", true, 0,
       ZipDestination, ZipArrivals},
  };
  return cases;
}

// The two parameters are indexes into SourceCases and DestCases.
class RouteMatrix : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

class QuietSink : public ProgressSink {
 public:
  void started(std::size_t, std::uint64_t) override {}
  void item(const std::string&, std::uint64_t) override {}
  void advanced(std::size_t, std::uint64_t) override {}
  // Never cancels, so every planned step runs.
  bool cancelled() override { return false; }
};

TEST_P(RouteMatrix, WhatArrivesIsWhatWasSent) {
  const SourceCase& sc = SourceCases()[std::get<0>(GetParam())];
  const DestCase& dc = DestCases()[std::get<1>(GetParam())];
  TempDir dir;
  // One host source over the temp root is shared, and each image opens its file through it.
  SourcePtr host = NewFsDataSource(dir.Path(), nullptr, nullptr);
  Source model;
  SourcePtr src = sc.open(dir, host, model);
  SourcePtr dst = dc.open(dir, host);

  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  std::vector<std::string> ids;
  for (const auto& r : *rows) {
    // The ".." row is left out because it leads out of the source and is no file to copy.
    if (r.Name != "..") ids.push_back(r.ID);
  }
  auto items = src->GetItems(ids);
  ASSERT_TRUE(items) << items.error().message;
  auto plan = PlanCopy(src, dst, *items, false, dc.hobeta);
  ASSERT_TRUE(plan) << plan.error().message;
  QuietSink sink;
  CopyOutcome outcome = RunCopy(*plan, sink);
  // The whole summary is kept in one string and attached to every failure below.
  const std::string said =
      fmt::format("errors: {}\nnotes: {}\nshortened: {}\nlosses: {}", fmt::join(outcome.errors, " | "),
                  fmt::join(outcome.notes, " | "), fmt::join(outcome.shortened, " | "), fmt::join(outcome.losses, " | "));
  EXPECT_TRUE(outcome.errors.empty()) << said;

  std::vector<Arrived> arrived = dc.read(dir);
  std::string got;
  for (const auto& a : arrived) got += fmt::format("[{} {}b] ", a.name, a.payload.size());
  SCOPED_TRACE(fmt::format("{} -> {}: arrived {}\n{}", sc.name, dc.name, got, said));

  // Each file arrives once with its own bytes; nothing else arrives.
  std::vector<bool> used(arrived.size(), false);
  for (const auto& f : model.files) {
    // The first arrival with equal bytes is taken as this file's.
    auto it = std::find_if(arrived.begin(), arrived.end(), [&](const Arrived& a) { return a.payload == f.payload; });
    std::optional<std::uint16_t> trailerLine;
    if (it == arrived.end() && f.kind == Kind::Basic && f.line) {
      // A raw host file may keep the autostart line after the program, as TR-DOS does.
      Bytes withTrailer = Concat({f.payload, Trailer(*f.line)});
      it = std::find_if(arrived.begin(), arrived.end(),
                        [&](const Arrived& a) { return !a.kind && a.payload == withTrailer; });
      if (it != arrived.end()) trailerLine = *f.line;
    }
    if (it == arrived.end()) {
      ADD_FAILURE() << "the file " << (f.name.empty() ? "(headerless)" : f.name) << " of " << f.payload.size()
                    << " bytes did not arrive whole";
      continue;
    }
    const Arrived& a = *it;
    used[static_cast<std::size_t>(it - arrived.begin())] = true;
    // A headerless file has no name of its own, so messages use the name it arrived under.
    const std::string which = f.name.empty() ? a.name : f.name;
    // A BASIC program keeps its autostart line wherever the destination holds one.
    if (f.kind == Kind::Basic && f.line && a.kind == Kind::Basic) {
      EXPECT_EQ(a.line, f.line) << which;
    }
    // A raw host file without the line says so in the summary.
    if (f.kind == Kind::Basic && f.line && !a.kind && !trailerLine) {
      EXPECT_TRUE(std::any_of(outcome.losses.begin(), outcome.losses.end(),
                              [&](const std::string& s) { return s.find(a.name) != std::string::npos; }))
          << "the autostart line of " << which << " was lost unsaid";
    }
    // A CODE file keeps its load address.
    if (f.kind == Kind::Code && f.start && a.kind == Kind::Code) {
      EXPECT_EQ(a.start, f.start) << which;
    }
    // Types survive where the destination holds them.
    if (a.kind && f.kind != Kind::Headerless && *a.kind != Kind::Headerless) {
      EXPECT_EQ(*a.kind, f.kind) << which;
    }
    // A name changed on the way is said.
    if (!f.name.empty() && dc.nameLength > 0 && a.name != Cut(f.name, dc.nameLength)) {
      EXPECT_TRUE(std::any_of(outcome.shortened.begin(), outcome.shortened.end(),
                              [&](const std::string& s) { return s.find(a.name) != std::string::npos; }))
          << f.name << " arrived as " << a.name << " unsaid";
    }
  }
  // Every arrival must have been claimed by some model file.
  for (std::size_t i = 0; i < arrived.size(); ++i) {
    EXPECT_TRUE(used[i]) << "invented: " << arrived[i].name << " of " << arrived[i].payload.size() << " bytes";
  }
  // Within a batch no two files share a name.
  std::vector<std::string> names;
  for (const auto& a : arrived) {
    // Headerless arrivals have empty names and are left out, since they cannot clash.
    if (!a.name.empty()) names.push_back(a.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "two files of one name";
}

// 10 sources times 8 destinations give 80 cells, and each Range end must equal its case count.
// Spaces become underscores because gtest names allow none, so a cell reads like
// "tap_to_folder_raw".
INSTANTIATE_TEST_SUITE_P(AllRoutes, RouteMatrix,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 10), ::testing::Range<std::size_t>(0, 8)),
                         [](const auto& cell) {
                           std::string n = fmt::format("{}_to_{}", SourceCases()[std::get<0>(cell.param)].name,
                                                       DestCases()[std::get<1>(cell.param)].name);
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

}  // namespace
}  // namespace tolvane
