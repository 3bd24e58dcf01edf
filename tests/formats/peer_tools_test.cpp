// Snapshots and disk images written by Debian's peer tools (snapconv from
// fuse-emulator-utils, dskform from libdsk-utils, cpmcp/cpmls from cpmtools)
// read back with the right pages, files and sizes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "fixtures/snapdsk_fixtures.hpp"
#include "formats/dsk.hpp"
#include "formats/sna.hpp"
#include "formats/z80.hpp"

namespace tolvane {
namespace {

namespace fsys = std::filesystem;

bool haveTool(const std::string& name) {
  // command -v exits with 0 only when the shell finds the tool.
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command, returning its standard output; stderr is dropped.
std::optional<std::string> run(const std::string& cmd) {
  // Appending the redirection drops stderr. A nonzero exit status seen by pclose gives nullopt, so
  // ASSERT_TRUE(run(...)) also catches tool failures.
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fsys::temp_directory_path() / "tolvane-peer-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so each test gets its own directory.
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing inside the destructor.
    fsys::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fsys::path path_;
};

void writeFile(const std::string& path, ByteSpan data) {
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // tool reads it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A snapshot whose banks compress well: the fixture patterns with every
// other 64-byte stretch cleared.
Bytes compressible(Bytes sna) {
  // Data starts after the 27-byte header. Bytes 49179 to 49182 hold the 128K extension fields (PC,
  // port 0x7FFD, TR-DOS flag), so they are kept. Every index whose 64-byte run number is odd is
  // zeroed.
  for (std::size_t i = 27; i < sna.size(); ++i) {
    if ((i / 64) % 2 == 1 && !(i >= 49179 && i < 49183)) sna[i] = 0;
  }
  return sna;
}

// RAM bank contents of a parsed SNA, by bank number.
std::map<int, Bytes> snaBanks(const SNASnapshot& s) {
  // The first three 16K slices of the dump are banks 5, 2 and then whichever bank is paged at
  // 0xC000. For 48K that slot is keyed 0.
  std::map<int, Bytes> banks;
  auto slice = [&](std::size_t i) {
    return Bytes(s.RAMDump.begin() + i * 16384, s.RAMDump.begin() + (i + 1) * 16384);
  };
  banks[5] = slice(0);
  banks[2] = slice(1);
  banks[s.Is128K ? (s.Port7FFD & 7) : 0] = slice(2);
  for (const auto& b : s.ExtraBanks) banks[b.Number] = b.Data;
  return banks;
}

TEST(PeerSnapshots, SnapconvZ80HoldsTheSNABanksAtTheirPages) {
  if (!haveTool("snapconv")) GTEST_SKIP() << "snapconv (fuse-emulator-utils) is not installed";
  TempDir dir;
  const std::vector<std::pair<std::string, Bytes>> inputs = {
      {"48k", compressible(fixtures::SNA48())},
      {"128k-bank0", compressible(fixtures::SNA128(131103, {.port7FFD = 0x10}))},
      {"128k-bank5", compressible(fixtures::SNA128(147487, {.port7FFD = 0x05}))},
  };
  for (const auto& [name, sna] : inputs) {
    const auto banks = snaBanks(*ParseSNA(sna));
    writeFile(dir / (name + ".sna"), sna);
    for (const char* flag : {"-c", "-n"}) {
      SCOPED_TRACE(name + " " + flag);
      const std::string z80 = dir / (name + flag + ".z80");
      // The two flags ask for compressed and uncompressed output, as the IsCompressed check below
      // expects.
      ASSERT_TRUE(run(fmt::format("snapconv {} {} {}", flag, dir / (name + ".sna"), z80)));
      auto s = ParseZ80(readFile(z80));
      ASSERT_TRUE(s) << s.error().message;
      EXPECT_EQ(s->Version, 3);
      const bool is128 = name != "48k";
      EXPECT_EQ(s->Is128K, is128);
      // libspectrum takes a 128K SNA for a Pentagon, the machine the format comes from.
      EXPECT_EQ(s->HardwareName, is128 ? "Pentagon (128K)" : "48K");
      ASSERT_EQ(s->Blocks.size(), is128 ? 8u : 3u);
      for (const auto& b : s->Blocks) {
        EXPECT_EQ(b.IsCompressed, std::string(flag) == "-c") << b.Name;
        // 48K pages: 8 = 0x4000, 4 = 0x8000, 5 = 0xC000, named after the banks seen there.
        const int bank = is128 ? b.PageNumber - 3 : b.PageNumber == 8 ? 5 : b.PageNumber == 4 ? 2 : 0;
        EXPECT_EQ(b.Name, fmt::format("RAM bank {}", bank));
        EXPECT_EQ(b.Start, bank == 5 ? 16384 : bank == 2 ? 32768 : 49152);
        ASSERT_TRUE(banks.contains(bank)) << b.Name;
        EXPECT_EQ(b.Data, banks.at(bank)) << b.Name;
      }
    }
  }
}

TEST(PeerSnapshots, SnapconvReadsOurZ80Fixtures) {
  if (!haveTool("snapconv")) GTEST_SKIP() << "snapconv (fuse-emulator-utils) is not installed";
  TempDir dir;
  Bytes ram;
  for (std::uint8_t p : {8, 4, 5}) {
    const Bytes page = fixtures::Z80PagePattern(p);
    ram.insert(ram.end(), page.begin(), page.end());
  }
  writeFile(dir / "v1.z80", fixtures::Z80V1(ram, true));
  ASSERT_TRUE(run(fmt::format("snapconv {} {}", dir / "v1.z80", dir / "v1.sna")));
  auto v1 = ParseSNA(readFile(dir / "v1.sna"));
  ASSERT_TRUE(v1) << v1.error().message;
  // A 48K SNA keeps PC on the stack: SP 0xFF00 becomes 0xFEFE, PC lands there.
  Bytes want = ram;
  // The two bytes are PC 0x8000, low byte first.
  want[0xFEFE - 0x4000] = 0x00;
  want[0xFEFF - 0x4000] = 0x80;
  EXPECT_EQ(v1->RAMDump, want);

  std::vector<fixtures::Z80PageSpec> pages;
  // The third field is set for even pages only, so the snapshot mixes both kinds of page.
  for (std::uint8_t p = 3; p <= 10; ++p) pages.push_back({p, fixtures::Z80PagePattern(p), p % 2 == 0});
  writeFile(dir / "v3.z80", fixtures::Z80V23({.version = 3, .mode = 4, .port7FFD = 0x11}, pages));
  ASSERT_TRUE(run(fmt::format("snapconv {} {}", dir / "v3.z80", dir / "v3.sna")));
  auto v3 = ParseSNA(readFile(dir / "v3.sna"));
  ASSERT_TRUE(v3) << v3.error().message;
  EXPECT_EQ(v3->Port7FFD, 0x11);
  const auto banks = snaBanks(*v3);
  // Bank numbers are page numbers minus 3.
  for (std::uint8_t p = 3; p <= 10; ++p) EXPECT_EQ(banks.at(p - 3), fixtures::Z80PagePattern(p)) << int(p);
}

// snapdump -m writes each RAM page the snapshot holds as <name>_ram_page_<n>.bin:
// every page listed as "RAM bank n" must hold exactly what snapdump calls page n.
TEST(PeerSnapshots, Z80BanksAreNamedAsSnapdumpNumbersThem) {
  if (!haveTool("snapdump")) GTEST_SKIP() << "snapdump (fuse-emulator-utils) is not installed";
  TempDir dir;
  Bytes ram;
  for (std::uint8_t p : {8, 4, 5}) {
    const Bytes page = fixtures::Z80PagePattern(p);
    ram.insert(ram.end(), page.begin(), page.end());
  }
  std::vector<fixtures::Z80PageSpec> pages48, pages128;
  for (std::uint8_t p : {8, 4, 5}) pages48.push_back({p, fixtures::Z80PagePattern(p), p != 4});
  for (std::uint8_t p = 3; p <= 10; ++p) pages128.push_back({p, fixtures::Z80PagePattern(p), p % 2 == 0});
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"v1", fixtures::Z80V1(ram, true)},
      {"v2", fixtures::Z80V23({.version = 2, .mode = 0}, pages48)},
      {"v3", fixtures::Z80V23({.version = 3, .mode = 0}, pages48)},
      {"v3-128k", fixtures::Z80V23({.version = 3, .mode = 4, .port7FFD = 0x13}, pages128)},
  };
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    writeFile(dir / (name + ".z80"), file);
    // snapdump writes its pages into the current directory, hence the cd. dir / "" yields the
    // directory path.
    ASSERT_TRUE(run(fmt::format("cd {} && snapdump -m {}.z80 >/dev/null", dir / "", name)));
    auto s = ParseZ80(file);
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_EQ(s->Blocks.size(), s->Is128K ? 8u : 3u);
    for (const auto& b : s->Blocks) {
      ASSERT_TRUE(b.Name.starts_with("RAM bank ")) << b.Name;
      // substr(9) drops the nine characters of "RAM bank ", leaving the page number that snapdump
      // uses in its file name.
      const std::string dumped = dir / fmt::format("{}_ram_page_{}.bin", name, b.Name.substr(9));
      ASSERT_TRUE(fsys::exists(dumped)) << b.Name << " has no page of that number in snapdump's view";
      EXPECT_EQ(readFile(dumped), b.Data) << b.Name;
    }
  }
}

struct PeerDisk {
  const char* libdskFormat;
  const char* imageType;
  const char* cpmtoolsFormat;
  int reserved;
  int blockSize;
  std::vector<std::tuple<int, std::string, std::size_t>> files;  // user, CP/M name, size
};

class PeerDSK : public testing::TestWithParam<PeerDisk> {};

TEST_P(PeerDSK, ListsTheFilesAndSizesCpmlsShows) {
  if (!haveTool("dskform") || !haveTool("cpmcp") || !haveTool("cpmls")) {
    GTEST_SKIP() << "libdsk-utils or cpmtools is not installed";
  }
  const auto& c = GetParam();
  TempDir dir;
  const std::string image = dir / "disk.dsk";
  ASSERT_TRUE(run(fmt::format("dskform -type {} -format {} {}", c.imageType, c.libdskFormat, image)));

  std::map<std::pair<int, std::string>, Bytes> written;
  for (const auto& [user, name, size] : c.files) {
    Bytes data(size);
    // The pattern mixes in the name length and user, so files of equal size still differ.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + name.size() + user);
    const std::string host = dir / fmt::format("in{}", written.size());
    writeFile(host, data);
    ASSERT_TRUE(run(fmt::format("cpmcp -f {} -T {} {} {} {}:{}", c.cpmtoolsFormat, c.imageType, image, host,
                                user, name)));
    // Keys are lowercased on both sides so that the names match cpmls output.
    std::string lower = name;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    written[{user, lower}] = std::move(data);
  }

  // cpmls -l prints "N:" per user, then "-rw-rw-rw-  size date time  name".
  auto listing = run(fmt::format("cpmls -f {} -T {} -l {}", c.cpmtoolsFormat, c.imageType, image));
  ASSERT_TRUE(listing);
  std::map<std::pair<int, std::string>, std::int64_t> theirs;
  std::istringstream lines(*listing);
  std::string line;
  int user = 0;
  while (std::getline(lines, line)) {
    // A line ending in ':' starts a user's group. stoi reads its leading number.
    if (line.size() >= 2 && line.back() == ':') {
      user = std::stoi(line);
      continue;
    }
    std::istringstream f(line);
    std::string perms, mon, day, year, name;
    std::int64_t size = 0;
    // Lines that do not parse as these six fields are skipped.
    if (f >> perms >> size >> mon >> day >> year >> name) theirs[{user, name}] = size;
  }
  // Every written file must appear in the listing before our parse is compared against it.
  ASSERT_EQ(theirs.size(), c.files.size()) << *listing;

  auto parsed = ParseDSK(readFile(image));
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->Meta.Params.ReservedTracks, c.reserved);
  EXPECT_EQ(parsed->Meta.Params.BlockSize, c.blockSize);
  std::map<std::pair<int, std::string>, std::int64_t> ours;
  for (const auto& file : parsed->Files) {
    std::string name = file.Name + (file.Ext.empty() ? "" : "." + file.Ext);
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ours[{file.UserNumber, name}] = file.Size;
    ASSERT_TRUE(written.contains({file.UserNumber, name})) << name;
    EXPECT_EQ(file.Data, written.at({file.UserNumber, name})) << name;
  }
  EXPECT_EQ(ours, theirs);
}

// The empty cpcdata image checks that an empty disk lists nothing. On pcw720, FILL.BIN takes 245
// blocks of 2048, so AFTER.SNA's 65 blocks run past block 255.
INSTANTIATE_TEST_SUITE_P(
    Formats, PeerDSK,
    testing::Values(
        PeerDisk{"pcw180",
                 "edsk",
                 "pcw",
                 1,
                 1024,
                 {{0, "SNAP.SNA", 49179}, {0, "HELLO.TXT", 6}, {3, "BIG", 40000}, {0, "REC.BIN", 256}}},
        PeerDisk{"cpcdata", "dsk", "cpcdata", 0, 1024, {{0, "GAME.BAS", 1500}, {1, "DATA.BIN", 33000}}},
        PeerDisk{"cpcsys", "edsk", "cpcsys", 2, 1024, {{0, "DISC.BAS", 700}}},
        PeerDisk{"cpcdata", "edsk", "cpcdata", 0, 1024, {}},
        PeerDisk{"pcw720",
                 "edsk",
                 "cf2dd",
                 1,
                 2048,
                 {{0, "FILL.BIN", 500000}, {0, "AFTER.SNA", 131103}, {2, "SMALL", 77}}}),
    [](const testing::TestParamInfo<PeerDisk>& p) {
      // Format, image type and file count together give each instance a distinct name.
      return fmt::format("{}_{}_{}", p.param.libdskFormat, p.param.imageType, p.param.files.size());
    });

}  // namespace
}  // namespace tolvane
