// Copies of files made by Debian's peer tools: a CP/M file too long for any 16-bit
// length (dskform from libdsk-utils, cpmcp from cpmtools), and a BASIC program
// (zmakebas) kept as a Hobeta file in an archive made by zip(1).
#include <gtest/gtest.h>

#include <cstdlib>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "fs/datasource_fs.hpp"
#include "fs/default_extensions.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

using fixtures::ReadFileBytes;
using fixtures::TempDir;

bool haveTools(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (std::system((std::string("command -v ") + n + " >/dev/null 2>&1").c_str()) != 0) return false;
  }
  return true;
}

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

TEST(PeerSamples, CPMFileOf128KiBIsRefusedByTapesAndTRDOSNeverCut) {
  if (!haveTools({"dskform", "cpmcp"})) GTEST_SKIP() << "libdsk-utils or cpmtools is not installed";
  TempDir t;
  // 131103 bytes is 2 × 65536 + 31, so no 16-bit length field can hold the file's size.
  Bytes big = fixtures::Counting(131103, 3);
  std::fill(big.begin() + 65536, big.end(), 0);  // what a cut at 16 bits would drop as padding
  t.Write("big.dat", big);
  // dskform lays out a fresh image in the cpcdata format, and cpmcp copies the file into user area
  // 0 as BIG.DAT. Each path is wrapped in single quotes so that the shell keeps a temporary path
  // with spaces as one argument.
  ASSERT_TRUE(run("dskform -type dsk -format cpcdata '" + (t / "cpc.dsk") + "'"));
  ASSERT_TRUE(run("cpmcp -f cpcdata '" + (t / "cpc.dsk") + "' '" + (t / "big.dat") + "' 0:BIG.DAT"));

  // The destinations below write into this in-memory parent, so their images can be compared byte
  // for byte before and after each import.
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/cpc.dsk"] = ReadFileBytes(t / "cpc.dsk");
  auto dsk = NewDSKDataSource("/mem/cpc.dsk", parent);
  auto rows = dsk->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  // The freshly formatted disk holds only the copied file, so exactly one row is expected.
  ASSERT_EQ(rows->size(), 1u);
  auto item = dsk->GetItem((*rows)[0].ID);
  ASSERT_TRUE(item);
  const Bytes data = (*item)->GetMetadata().ZX->Data;
  // CP/M stores whole records, so the data may run past the end of the source file. Only the first
  // big.size() bytes are compared.
  ASSERT_GE(data.size(), big.size());
  EXPECT_TRUE(std::equal(big.begin(), big.end(), data.begin())) << "the whole file, CP/M padding aside";

  // Each destination starts as an empty container of its own format, so the only possible cause of
  // refusal is the item's size.
  parent->Files["/mem/out.tap"] = {};
  parent->Files["/mem/out.tzx"] = fixtures::TzxFile(1, 20, {});
  parent->Files["/mem/out.trd"] = fixtures::MakeTRD({});
  const std::vector<std::pair<std::string, SourcePtr>> destinations = {
      {"/mem/out.tap", NewTAPDataSource("/mem/out.tap", parent)},
      {"/mem/out.tzx", NewTZXDataSource("/mem/out.tzx", parent)},
      {"/mem/out.trd", NewTRDDataSource("/mem/out.trd", parent)},
  };
  for (const auto& [path, dst] : destinations) {
    // This snapshot lets the check after the import prove that a refused import leaves the image
    // untouched.
    const Bytes before = parent->Files[path];
    auto r = dst->ImportItem(**item);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().message, "file is too large for the destination format") << path;
    EXPECT_EQ(parent->Files[path], before) << path;
  }
}

TEST(PeerSamples, ZmakebasProgramAsHobetaInAZipArrivesInATRDAsTheProgram) {
  if (!haveTools({"zmakebas", "zip"})) GTEST_SKIP() << "zmakebas or zip is not installed";
  TempDir t;
  t.Write("prog.txt", std::string("10 PRINT \"HELLO\"\n20 GO TO 10\n"));
  ASSERT_TRUE(run("zmakebas -r -o '" + (t / "prog.raw") + "' '" + (t / "prog.txt") + "'"));
  const Bytes program = ReadFileBytes(t / "prog.raw");
  ASSERT_FALSE(program.empty());
  // The raw program is short, so its size fits in 16 bits. It is used as both the start and the
  // length, which the TRD entry must carry unchanged.
  const auto n = static_cast<std::uint16_t>(program.size());
  const Bytes body = fixtures::BasicBody(program, {}, 10);
  t.Write("in/RUN.$B", fixtures::MakeHobeta(fixtures::FileSpec("RUNME", 'B', n, n, body)));
  ASSERT_TRUE(run("cd '" + (t / "in") + "' && zip -q ../hob.zip 'RUN.$B'"));

  auto registry = NewExtensionRegistry();
  RegisterDefaultExtensions(*registry);
  auto fs = NewFsDataSource(t.Path(), nullptr, registry);
  auto zip = NewZIPDataSource(t / "hob.zip", "", fs, registry);
  auto entry = zip->GetItem("RUN.$B");
  ASSERT_TRUE(entry) << entry.error().message;

  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/out.trd"] = fixtures::MakeTRD({});
  auto trd = NewTRDDataSource("/mem/out.trd", parent);
  // The Hobeta entry is read out of the zip and imported into an empty TRD. Its name, type, start,
  // length and autostart line must come from the Hobeta header, not from the zip entry name.
  ASSERT_TRUE(trd->ImportItem(**entry));
  auto image = ParseTRD(parent->Files["/mem/out.trd"]);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->Files.size(), 1u);
  const trdos::File& f = image->Files[0];
  EXPECT_EQ(trdos::DisplayName(f), "RUNME.B");
  EXPECT_EQ(f.Start, n);
  EXPECT_EQ(f.Length, n);
  EXPECT_EQ(f.AutostartLine, 10);
  EXPECT_EQ(Bytes(f.Data.begin(), f.Data.begin() + static_cast<std::ptrdiff_t>(body.size())), body);
}

}  // namespace
}  // namespace tolvane
