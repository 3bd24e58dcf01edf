// The "BASIC program" item of SNA and Z80 sources: when it is listed, what it
// holds, that it cannot be written, and that listbasic reads the same program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "helpers/zx_basic.hpp"
#include "snapshot/datasource_sna.hpp"
#include "snapshot/datasource_z80.hpp"

namespace tolvane {
namespace {

using fixtures::RAMWithBasic;

// 10 PRINT "hi": 20 GO TO 10, and the number variable a.
const Bytes kProgram = {0x00, 0x0A, 0x06, 0x00, 0xF5, '"', 'h', 'i', '"', 0x0D,
                        0x00, 0x14, 0x0A, 0x00, 0xEC, '1', '0', 0x0E, 0, 0, 10, 0, 0, 0x0D};
// Kept apart from kProgram so the tests can tell the program's own length from its length with
// variables.
const Bytes kVars = {0x61, 0x00, 0x00, 0x05, 0x00, 0x00};

// Copies ram over the 48K fixture starting at byte 27, after the snapshot's header, so the header
// bytes stay as the fixture made them.
Bytes SNAWith(const Bytes& ram) {
  Bytes sna = fixtures::SNA48();
  std::copy(ram.begin(), ram.end(), sna.begin() + 27);
  return sna;
}

// Puts file under path on a fresh in-memory parent and picks the constructor at compile time.
// SNADataSource gets the SNA one, and any other type gets the Z80 one.
template <class Source>
std::shared_ptr<Source> Open(const std::string& path, Bytes file) {
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files[path] = std::move(file);
  if constexpr (std::is_same_v<Source, SNADataSource>) {
    return NewSNADataSource(path, parent);
  } else {
    return NewZ80DataSource(path, parent);
  }
}

// The program item of a source, after checking that it is listed last.
ItemPtr ProgramOf(DataSource& source) {
  // Returns null, with the failure already recorded, when listing fails, is empty or does not end
  // with the program row. Otherwise the row's first cell must show 23755 before the item is
  // fetched by the row's ID.
  auto rows = source.GetDisplayRows();
  EXPECT_TRUE(rows);
  if (!rows || rows->empty() || rows->back().Name != "BASIC program") return nullptr;
  EXPECT_EQ(rows->back().Cells[0].Text, "23755");
  auto item = source.GetItem(rows->back().ID);
  EXPECT_TRUE(item);
  return item ? *item : nullptr;
}

// The same program and variables are put into a 48K SNA, a version-1 Z80 and a 128K version-3 Z80.
// Each must list a read-only program item whose header metadata, bytes and listing match the
// input.
TEST(SnapshotProgram, SNAAndZ80ListTheProgramAsATapeProgram) {
  const Bytes ram = RAMWithBasic(kProgram, kVars);
  std::vector<std::pair<std::string, std::shared_ptr<DataSource>>> sources = {
      {"sna", Open<SNADataSource>("/mem/game.sna", SNAWith(ram))},
      {"z80 v1", Open<Z80DataSource>("/mem/game.z80", fixtures::Z80V1(ram, true))},
      // 128K with bank 4 paged in: the program lies in bank 5 all the same.
      {"z80 128K", Open<Z80DataSource>("/mem/game.z80", fixtures::Z80V23({.version = 3, .mode = 4, .port7FFD = 0x14},
                                                                        {{8, Bytes(ram.begin(), ram.begin() + 16384)},
                                                                         {5, fixtures::Z80PagePattern(5)},
                                                                         {7, fixtures::Z80PagePattern(7)}}))},
  };
  for (auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    ItemPtr item = ProgramOf(*source);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->String(), "BASIC program");
    const ItemMetadata md = item->GetMetadata();
    ASSERT_TRUE(md.ZX && md.FS);
    EXPECT_EQ(md.ZX->FileType, 0) << "a Program";
    EXPECT_EQ(md.ZX->FileExt, 0);
    EXPECT_EQ(std::string(md.ZX->FileName.begin(), md.ZX->FileName.end()), "game      ");
    // Start holds the program length, 24 bytes for kProgram. The variables therefore begin at
    // offset 24 of the 30-byte item.
    EXPECT_EQ(md.ZX->Start, kProgram.size()) << "the program without its variables";
    EXPECT_EQ(md.ZX->Length, kProgram.size() + kVars.size());
    EXPECT_EQ(md.ZX->AutostartLine, 0x8000) << "no autostart line";
    Bytes both = kProgram;
    both.insert(both.end(), kVars.begin(), kVars.end());
    // The 64 MiB cap is far above the 30 bytes expected, so nothing is cut off.
    EXPECT_EQ(ReadItemBytes(*item, 64 << 20), both);
    EXPECT_EQ(ConvertZXBasic(both), "10 PRINT \"hi\"\n20 GO TO 10\n");
    EXPECT_EQ(item->Write(both).error().message, "item is read-only");
    // The fixed ID basic_program also resolves through GetItems, to exactly one item.
    auto many = source->GetItems({"basic_program"});
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 1u);
  }
}

// With the system variable at 23641 zeroed, the program is judged implausible. The listing keeps
// only its one other row, and the program ID is not found.
TEST(SnapshotProgram, NotListedWithoutAPlausibleProgram) {
  Bytes ram = RAMWithBasic(kProgram, kVars);
  // The ram image starts at 0x4000, so an address minus 0x4000 is its index: 23641 becomes 7257,
  // and 23642 becomes 7258.
  ram[23641 - 0x4000] = 0;  // E_LINE below VARS
  ram[23642 - 0x4000] = 0;
  auto sna = Open<SNADataSource>("/mem/game.sna", SNAWith(ram));
  auto rows = sna->GetDisplayRows();
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1u);
  EXPECT_FALSE(sna->GetItem("basic_program"));
}

// listbasic (fuse-emulator-utils) lists a snapshot's program from the same
// system variables: both listings agree line for line.
TEST(SnapshotProgram, ListbasicListsTheSameProgram) {
  // command -v exits non-zero when the tool is absent, so the test skips instead of failing.
  if (std::system("command -v listbasic >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "listbasic (fuse-emulator-utils) is not installed";
  }
  // mkdtemp rewrites the trailing six X characters in place, which is why the string's own buffer
  // is passed.
  std::string dir = (std::filesystem::temp_directory_path() / "tolvane-snapbas-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const Bytes ram = RAMWithBasic(kProgram, kVars);
  const std::pair<const char*, Bytes> files[] = {{"/game.sna", SNAWith(ram)}, {"/game.z80", fixtures::Z80V1(ram, true)}};
  for (const auto& [name, bytes] : files) {
    const std::string path = dir + name;
    // The temporary stream is flushed and closed at the end of this statement, before listbasic
    // reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    FILE* p = popen(("listbasic " + path + " 2>&1").c_str(), "r");
    std::string peer;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) peer.append(buf, n);
    // pclose gives the tool's exit status; the collected output is printed when it is non-zero.
    EXPECT_EQ(pclose(p), 0) << peer;
    // The tool right-aligns line numbers in five columns, unlike the ConvertZXBasic text checked
    // in the first test, so the expected strings differ only in that padding.
    EXPECT_EQ(peer, "   10 PRINT \"hi\"\n   20 GO TO 10\n") << name;
  }
  // Deletes the directory together with both snapshot files written into it.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvane
