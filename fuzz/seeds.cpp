// The seed corpus of the fuzz targets, made from the test fixture builders: a few
// valid inputs for each target.
#include "seeds.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"

using namespace tolvane;
using namespace tolvane::fixtures;

namespace {

const fuzz::SeedSink* gSink = nullptr;

void Seed(const std::string& target, const std::string& name, const Bytes& data) { (*gSink)(target, name, data); }

// The sources target reads the container kind from the first byte: 0 TRD, 1 SCL, 2 TAP, 3 TZX.
void SeedSource(std::uint8_t kind, const std::string& name, const Bytes& image) {
  Bytes b{kind};
  b.insert(b.end(), image.begin(), image.end());
  Seed("sources", name, b);
}

// An input for a target that reads its choices from the first bytes.
Bytes Prefixed(std::initializer_list<std::uint8_t> prefix, const Bytes& rest) {
  Bytes b(prefix);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// One entry of a seed archive: a name ending in "/" is a folder; `unixMode` is a whole
// st_mode (a symbolic link holds its target as data).
struct ZipSeedEntry {
  std::string name;
  Bytes data;
  std::uint32_t unixMode = 0;
};

// A ZIP archive built by libzip in memory.
Bytes ZipArchive(const std::vector<ZipSeedEntry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buf = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* za = zip_open_from_source(buf, ZIP_TRUNCATE, &err);
  zip_source_keep(buf);
  for (const auto& e : entries) {
    zip_int64_t idx;
    if (e.name.back() == '/') {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    }
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), 1600000000, 0);
    if (e.unixMode != 0)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
  }
  zip_close(za);
  Bytes out;
  zip_stat_t st;
  if (zip_source_open(buf) == 0 && zip_source_stat(buf, &st) == 0) {
    out.resize(st.size);
    zip_source_read(buf, out.data(), out.size());
    zip_source_close(buf);
  }
  zip_source_free(buf);
  zip_error_fini(&err);
  return out;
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
  SeedSource(0, "three.trd", MakeTRD({basic, code, gone}, Cut(0x16, 16 + 4)));
  Seed("trd", "40x1.trd", MakeTRD({data, code}, Cut(0x19, 16 + 4)));
  Seed("trd", "truncated.trd", MakeTRD({code, basic}, Cut(0x17, 10)));

  Seed("scl", "empty.scl", MakeSCL({}));
  Seed("scl", "three.scl", MakeSCL({basic, code, gone}));
  SeedSource(1, "three.scl", MakeSCL({basic, code, gone}));
  Seed("scl", "one.scl", MakeSCL({data}));

  Seed("hobeta", "boot.$B", MakeHobeta(basic));
  // The host-file target reads the type letter from the first byte: 0 'B', 1 'C', 2 'D'.
  Seed("hobeta_host", "boot.$B", Prefixed({0}, MakeHobeta(basic)));
  Seed("hobeta_host", "code.$C", Prefixed({1}, MakeHobeta(code)));
  Bytes noSectors = MakeHobeta(code);
  noSectors.resize(17);
  noSectors[14] = 0;
  Seed("hobeta_host", "empty.$C", Prefixed({1}, noSectors));
  Seed("hobeta_host", "plain.$D", Prefixed({2}, Counting(300)));
  Seed("hobeta_host", "nameless.$C", Prefixed({1}, MakeHobeta(CodeFile(std::string(1, '\0') + "ode", 1, 5))));

  // Cross-format imports: source kind (0 TRD, 1 SCL, ... 7 ZIP), destination kind
  // (0 TRD, 1 SCL, 2 TAP, 3 TZX, 4 ZIP), then the source image.
  const Bytes trd = MakeTRD({basic, code, data}, Cut(0x16, 16 + 6));
  for (std::uint8_t to = 0; to < 5; ++to) Seed("import", "trd-to-" + std::to_string(to), Prefixed({0, to}, trd));
  Seed("import", "scl-to-tap", Prefixed({1, 2}, MakeSCL({basic, code})));
  Seed("import", "zip-to-trd",
       Prefixed({7, 0}, ZipArchive({{"boot.$B", MakeHobeta(basic)}, {"notes.txt", ToBytes("hello")}})));
  Seed("import", "zip-to-zip", Prefixed({7, 4}, ZipArchive({{"dir/", {}}, {"dir/a.bin", Counting(100)}})));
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
  SeedSource(2, "mixed.tap", tap);
  Seed("import", "tap-to-trd", Prefixed({2, 0}, tap));
  Seed("import", "tap-to-tzx", Prefixed({2, 3}, tap));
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
  SeedSource(3, "standard.tzx",
             TzxFile(1, 20,
                     {TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "code", 64, 32768, 32768))),
                      TzxStandardData(1000, TapeData(0xFF, code)), TzxBlock(0x20, Bytes{0xE8, 0x03})}));
  Seed("import", "tzx-to-scl",
       Prefixed({3, 1}, TzxFile(1, 20,
                                {TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "code", 64, 32768, 32768))),
                                 TzxStandardData(1000, TapeData(0xFF, code))})));
  Seed("tzx", "v0.tzx", TzxFile(0, 10, {TzxBlock(0x20, Bytes{0, 0})}));
}

void SnapshotAndDiskSeeds() {
  Seed("sna", "48k.sna", SNA48());
  // The snapshot-source target reads the kind from the first byte: 0 SNA, 1 Z80, 2 DSK.
  Seed("snapshots", "48k.sna", Prefixed({0}, SNA48()));
  Seed("import", "sna-to-tap", Prefixed({4, 2}, SNA48()));
  SNAOptions paged5;
  paged5.port7FFD = 0x15;
  Seed("sna", "128k-small.sna", SNA128(131103, paged5));
  SNAOptions paged3;
  paged3.port7FFD = 0x13;
  Seed("sna", "128k-large.sna", SNA128(147487, paged3));

  Bytes ram;
  for (std::uint8_t page : {8, 4, 5}) {
    const Bytes p = Z80PagePattern(page);
    ram.insert(ram.end(), p.begin(), p.end());
  }
  Seed("z80", "v1.z80", Z80V1(ram, true));
  Seed("snapshots", "v1.z80", Prefixed({1}, Z80V1(ram, true)));
  Seed("snapshots", "v1-plain.z80", Prefixed({1}, Z80V1(ram, false)));
  Seed("import", "z80-to-trd", Prefixed({5, 0}, Z80V1(ram, true)));
  Z80Options v2;
  v2.version = 2;
  Seed("z80", "v2.z80", Z80V23(v2, {{8, Z80PagePattern(8)}, {4, Z80PagePattern(4)}, {5, Z80PagePattern(5)}}));
  Z80Options v3;
  v3.mode = 4;
  v3.port7FFD = 0x11;
  Seed("z80", "v3-128k.z80",
       Z80V23(v3, {{3, Z80PagePattern(3)}, {5, Z80PagePattern(5), false}, {0, Z80PagePattern(0)}}));

  // A +3 disk of a few tracks with one file under a +3DOS header and one without.
  CPMDiskSpec layout;
  layout.tracks = 5;
  CPMDiskWriter disk(layout);
  CPMFileSpec code;
  code.name = "CODE";
  code.ext = "BIN";
  code.data = Plus3DOSFile(3, Counting(700, 9), 32768, 0);
  disk.AddFile(code);
  CPMFileSpec text;
  text.name = "README";
  text.ext = "TXT";
  text.data = ToBytes("hello\x1A");
  disk.AddFile(text);
  Seed("dsk", "small-plus3.dsk", disk.Image());
  Seed("snapshots", "small-plus3.dsk", Prefixed({2}, disk.Image()));
  Seed("import", "dsk-to-tap", Prefixed({6, 2}, disk.Image()));
  Seed("import", "dsk-to-zip", Prefixed({6, 4}, disk.Image()));
  CPMDiskSpec cpc;
  cpc.kind = CPMDiskKind::CPCData;
  cpc.tracks = 4;
  cpc.extended = false;
  CPMDiskWriter data(cpc);
  data.AddFile(text);
  Seed("dsk", "small-cpc.dsk", data.Image());
}

// Archives for the ZIP source: folders and nested files, a file and a folder of one
// name, symbolic-link entries with entries below them, names that point outside.
void ZipSeeds() {
  const Bytes trd = MakeTRD({CodeFile("code", 1, 3)}, Cut(0x16, 16 + 1));
  Seed("zip_source", "tree.zip",
       ZipArchive({{"readme.txt", ToBytes("hello\n")},
                   {"docs/", {}},
                   {"docs/a.txt", Counting(200)},
                   {"docs/sub/b.bin", Counting(3000, 7)},
                   {"game.trd", trd}}));
  Seed("zip_source", "file-and-folder.zip",
       ZipArchive({{"notes", ToBytes("a file")}, {"notes/", {}}, {"notes/x.txt", ToBytes("inside")}}));
  Seed("zip_source", "links.zip",
       ZipArchive({{"link", ToBytes("/tmp"), S_IFLNK | 0777},
                   {"link/x", ToBytes("through a link")},
                   {"dir/", {}},
                   {"dir/ln", ToBytes(".."), S_IFLNK | 0777},
                   {"dir/ln/y", ToBytes("up")},
                   {"dir/ok.txt", ToBytes("fine")}}));
  Seed("zip_source", "unsafe.zip",
       ZipArchive({{"../evil", ToBytes("x")}, {"/abs", ToBytes("y")}, {"a/./b", ToBytes("z")}, {"good", {}}}));
}

// Key sequences of the xterm, rxvt and Linux console families, mouse reports and text;
// the first byte sets how many bytes each read delivers.
void InputSeeds() {
  Seed("input", "keys", Prefixed({3}, ToBytes("\x1b[A\x1b[1;5B\x1bOP\x1b[17;2~\x1b[[A\x1b[7$\x1bOa\x1b\x1b[A")));
  Seed("input", "mouse", Prefixed({5}, ToBytes("\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;3;3M\x1b[M !!\x1b[M#!!")));
  Seed("input", "text", Prefixed({1}, ToBytes("abc \xd0\x9f\xd1\x80 \x03\x7f\r\t\x1bx")));
  Seed("input", "long-params", Prefixed({15}, ToBytes("\x1bO12345678901234567890P\x1b[99999999999;5A")));
}

// Inputs for the viewers' helpers, written out by hand.
void HelperSeeds() {
  // Origin 0x8000, hexadecimal numbers, then code with every prefix kind, jumps and calls.
  Seed("disasm", "code.bin",
       Bytes{0x00, 0x80, 0x01, 0x21, 0x00, 0x40, 0x11, 0x01, 0x40, 0x01, 0xFF, 0x1A, 0x36, 0x00,
             0xED, 0xB0, 0xDD, 0x21, 0x34, 0x12, 0xDD, 0xCB, 0x05, 0x46, 0xFD, 0x7E, 0x03, 0xCB,
             0x27, 0x18, 0xFE, 0x10, 0xF0, 0xCD, 0x03, 0x80, 0x3A, 0x10, 0x80, 0xED, 0x77, 0xC9});
  Seed("disasm", "decimal.bin", Bytes{0x00, 0x00, 0x00, 0xF3, 0xAF, 0x11, 0xFF, 0xFF, 0xC3, 0xCB, 0x11});

  // 10 PRINT "hi": a string with a graphics character; 20 LET a=5 with its hidden number;
  // 30 REM with a UDG; then the variables area (a line number above 9999).
  Seed("zx_basic", "program.bas",
       Bytes{0x00, 0x0A, 0x06, 0x00, 0xF5, '"',  'h',  0x83, '"',  0x0D, 0x00, 0x14, 0x0B,
             0x00, 0xF1, 'a',  '=',  '5',  0x0E, 0x00, 0x00, 0x05, 0x00, 0x00, 0x0D, 0x00,
             0x1E, 0x04, 0x00, 0xEA, 'x',  0x90, 0x0D, 0x61, 0x00, 0x00, 0x05, 0x00, 0x00});

  // One Cyrillic word in each character set the viewer knows.
  Seed("encoding", "utf8.txt", ToBytes("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 text"));
  Seed("encoding", "cp866.txt", Bytes{0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, ' ', 't'});
  Seed("encoding", "cp1251.txt", Bytes{0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, ' ', 't'});
  Seed("encoding", "koi8r.txt", Bytes{0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4, ' ', 't'});

  Seed("tags", "dialog.txt",
       ToBytes("[red]Error:[-] [yellow]disk[-:-:-] [#ff00aa]rgb[-] [blue::u]link[-:-:-] [[x]"));
  Seed("tags", "fields.txt", ToBytes("[white:blue:bu]a[::-]b[-:grey]c[:]d[x]e[#12345]"));
}

}  // namespace

namespace tolvane::fuzz {

void ForEachSeed(const SeedSink& sink) {
  gSink = &sink;
  TRDOSSeeds();
  TapeSeeds();
  SnapshotAndDiskSeeds();
  HelperSeeds();
  ZipSeeds();
  InputSeeds();
  gSink = nullptr;
}

}  // namespace tolvane::fuzz
