// CPC files with an AMSDOS header on a disk made by Debian's dskform and
// cpmcp: listed with their type, load address and length, read and converted
// as their body, loading at their address.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "tape/tap_converter.hpp"

namespace tolvane {
namespace {

bool haveTools() {
  return std::system("command -v dskform >/dev/null 2>&1 && command -v cpmcp >/dev/null 2>&1") == 0;
}

// A binary file: the 128-byte AMSDOS header, then `body`.
Bytes AmsdosFile(std::uint16_t load, const Bytes& body) {
  Bytes f(128, 0);
  const std::string name = "GAME    BIN";
  std::copy(name.begin(), name.end(), f.begin() + 1);
  f[18] = 2;  // binary
  PutLE16(&f[21], load);
  PutLE16(&f[24], static_cast<std::uint16_t>(body.size()));
  PutLE16(&f[26], load);
  PutLE16(&f[64], static_cast<std::uint16_t>(body.size()));
  unsigned sum = 0;
  for (int i = 0; i <= 66; ++i) sum += f[i];
  PutLE16(&f[67], static_cast<std::uint16_t>(sum));
  f.resize(128 + body.size());
  std::copy(body.begin(), body.end(), f.begin() + 128);
  return f;
}

TEST(AmsdosOnDSK, HeaderedFilesShowTheirHeaderAndCarryTheirBody) {
  if (!haveTools()) GTEST_SKIP() << "libdsk-utils or cpmtools is not installed";
  fixtures::TempDir dir;
  const std::string image = dir / "cpc.dsk";
  ASSERT_EQ(std::system(("dskform -type dsk -format cpcdata " + image + " >/dev/null 2>&1").c_str()), 0);
  Bytes body(300);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 3 + 1);
  const std::string game = dir.Write("game.bin", AmsdosFile(0x4000, body));
  const std::string plain = dir.Write("plain.bin", Bytes(200, 0x11));
  for (const std::string& f : {game + " 0:GAME.BIN", plain + " 0:PLAIN.BIN"}) {
    ASSERT_EQ(std::system(("cpmcp -f cpcdata -T dsk " + image + " " + f).c_str()), 0) << f;
  }

  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/cpc.dsk"] = fixtures::ReadFileBytes(image);
  auto source = NewDSKDataSource("/cpc.dsk", parent);
  auto rows = source->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  std::map<std::string, std::vector<std::string>> cells;
  for (const auto& r : *rows) {
    for (const auto& c : r.Cells) cells[r.Name].push_back(c.Text);
  }
  // Ext, Type, Size, Start, +3DOS: the length is the header's, not the file's 428 bytes.
  EXPECT_EQ(cells["GAME"], (std::vector<std::string>{"BIN", "CPC binary", "300", "16384", "No"}));
  EXPECT_EQ(cells["PLAIN"], (std::vector<std::string>{"BIN", "-", "200", "-", "No"}));

  auto item = source->GetItem((*rows)[0].Name == "GAME" ? (*rows)[0].ID : (*rows)[1].ID);
  ASSERT_TRUE(item);
  EXPECT_EQ(ReadItemBytes(**item, 64 << 20), body);
  const ItemMetadata md = (*item)->GetMetadata();
  ASSERT_TRUE(md.ZX);
  EXPECT_EQ(md.ZX->FileExt, 'C');
  EXPECT_EQ(md.ZX->Start, 0x4000);
  EXPECT_EQ(md.ZX->Length, 300);
  // Onto a tape it goes as Bytes at the load address, without the header.
  auto tape = TAPConverter::Convert(**item);
  ASSERT_TRUE(tape) << tape.error().message;
  EXPECT_EQ(tape->Metadata.ZX->FileType, kTapeBytes);
  EXPECT_EQ(tape->Metadata.ZX->Start, 0x4000);
  EXPECT_EQ(tape->Metadata.ZX->Data, body);
}

}  // namespace
}  // namespace tolvane
