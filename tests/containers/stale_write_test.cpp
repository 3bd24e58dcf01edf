// A write lands on what the panel listed or nowhere: when another program changed the
// container since the listing, write-back, delete and rename keyed by a listed item
// write nothing and say so.
#include <gtest/gtest.h>

#include <algorithm>

#include "containers/zip_test_support.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "snapshot/datasource_sna.hpp"
#include "sources/image_source.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

using fixtures::MemSource;

constexpr const char* kStale = " has changed on disk since it was listed; nothing was written";

// The container on a MemSource, listed once as a panel would.
struct Listed : fixtures::MemImage<> {
  std::vector<DisplayRow> rows;
  Listed(const std::string& p, const Bytes& image,
         const std::function<SourcePtr(const std::string&, SourcePtr)>& make)
      : MemImage(p, image, make) {
    auto got = source->GetDisplayRows();
    EXPECT_TRUE(got) << got.error().message;
    if (got) rows = *got;
  }
  ItemPtr item(std::size_t row) { return *source->GetItem(rows.at(row).ID); }
  // What another program does behind our back.
  void Replace(Bytes image) { Image() = std::move(image); }
};

void ExpectRefused(const Status& st, const std::string& name, Listed& l, const Bytes& onDisk) {
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, name + kStale);
  EXPECT_EQ(l.Image(), onDisk) << "nothing was written";
  EXPECT_EQ(l.parent->Writes, 0);
}

TEST(StaleWrite, TRDCatalogueEntriesSwappedByAnotherProgram) {
  using fixtures::CodeFile;
  const Bytes image = fixtures::MakeTRD({CodeFile("hello", 1, 1), CodeFile("demo", 1, 50)});
  Bytes swapped = image;
  std::swap_ranges(swapped.begin(), swapped.begin() + 16, swapped.begin() + 16);

  {
    Listed l("/mem/g.trd", image, [](auto& p, auto par) { return NewTRDDataSource(p, par); });
    auto hello = l.item(0);  // F4 on "hello"
    Bytes edit = *ReadItemBytes(*hello, 1 << 20);
    edit[0] ^= 0xFF;
    l.Replace(swapped);
    ExpectRefused(hello->Write(edit), "hello.C", l, swapped);
    ExpectRefused(l.source->DeleteItems({l.rows[0].ID}), "hello.C", l, swapped);
    auto* renamer = dynamic_cast<ZXRenamer*>(l.source.get());
    ExpectRefused(renamer->RenameZX(l.rows[0].ID, {'n', 'e', 'w', ' ', ' ', ' ', ' ', ' '}, 'C'), "hello.C", l,
                  swapped);
    // A copy out (F5) takes the listed items or none: before, hello was left out silently.
    auto out = l.source->GetItems({l.rows[0].ID, l.rows[1].ID});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, std::string("hello.C") + kStale);
  }
  {
    // Same catalogue, other bytes: the edit was made on bytes that are no longer there.
    Listed l("/mem/g.trd", image, [](auto& p, auto par) { return NewTRDDataSource(p, par); });
    auto hello = l.item(0);
    Bytes changed = image;
    changed[16 * 256 + 3] ^= 0x55;  // hello's first sector, on track 1
    l.Replace(changed);
    ExpectRefused(hello->Write(*ReadItemBytes(*hello, 1 << 20)), "hello.C", l, changed);
    // Unchanged, the same edit goes through.
    l.Replace(image);
    auto fresh = l.item(0);
    EXPECT_TRUE(fresh->Write(*ReadItemBytes(*fresh, 1 << 20)));
  }
}

TEST(StaleWrite, TAPFilesReorderedByAnotherProgram) {
  using fixtures::TapHeaderFile;
  const Bytes hello = TapHeaderFile(3, "hello", 32768, 32768, Bytes(6, 1));
  const Bytes demo = TapHeaderFile(3, "demo", 32768, 32768, Bytes(6, 2));
  const Bytes image = fixtures::Concat({hello, demo});
  const Bytes reordered = fixtures::Concat({demo, hello});
  Listed l("/mem/t.tap", image, [](auto& p, auto par) { return NewTAPDataSource(p, par); });
  auto first = l.item(0);
  l.Replace(reordered);
  // Before, the data block landed after demo's header.
  ExpectRefused(first->Write(Bytes(6, 9)), "hello.Bytes", l, reordered);
  ExpectRefused(l.source->DeleteItems({l.rows[0].ID}), "hello.Bytes", l, reordered);
  ExpectRefused(dynamic_cast<StringRenamer&>(*l.source).RenameItem(l.rows[0].ID, "x"), "hello.Bytes", l,
                reordered);
}

// A parent that vouches for an unchanged file spares the image source its reads: the
// listing, the lookups and the write-back's check read the image once. A change,
// which changes the stamp, is still seen before anything is written; a parent that
// gives no stamp gets a read every time, as before.
TEST(StaleWrite, AStampedImageIsReadOnceAndAChangeIsStillSeen) {
  using fixtures::TapHeaderFile;
  const Bytes hello = TapHeaderFile(3, "hello", 32768, 32768, Bytes(6, 1));
  const Bytes demo = TapHeaderFile(3, "demo", 32768, 32768, Bytes(6, 2));
  const Bytes image = fixtures::Concat({hello, demo});
  const Bytes reordered = fixtures::Concat({demo, hello});
  for (const bool stamped : {true, false}) {
    SCOPED_TRACE(stamped ? "stamped" : "no stamp");
    fixtures::MemImage<> m("/mem/t.tap", image, [](auto& p, auto par) { return NewTAPDataSource(p, par); });
    m.parent->Stamped = stamped;
    auto& reads = dynamic_cast<const ImageSourceBase&>(*m.source);
    auto rows = m.source->GetDisplayRows();
    ASSERT_TRUE(rows);
    (void)m.source->GetStatusLine(0);
    auto first = m.source->GetItem(rows->at(0).ID);
    ASSERT_TRUE(first);
    ASSERT_TRUE(m.source->GetItems({rows->at(0).ID, rows->at(1).ID}));
    EXPECT_EQ(reads.ImageReads(), stamped ? 1u : 3u);

    // The edit lands: the check before it needs no read of its own, the write one after.
    ASSERT_TRUE((*first)->Write(Bytes(6, 7)));
    EXPECT_EQ(reads.ImageReads(), stamped ? 1u : 4u);
    EXPECT_EQ(m.parent->Writes, 1);
    first = m.source->GetItem(rows->at(0).ID);
    ASSERT_TRUE(first);
    EXPECT_EQ(*ReadItemBytes(**first, 1 << 20), Bytes(6, 7)) << "our own write is read back";

    // Another program reorders the tape: refused, whatever the stamp said before.
    const std::size_t before = reads.ImageReads();
    m.Image() = reordered;
    auto st = (*first)->Write(Bytes(6, 9));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, std::string("hello.Bytes") + kStale);
    EXPECT_EQ(m.Image(), reordered);
    EXPECT_EQ(reads.ImageReads(), before + 1);
  }
}

TEST(StaleWrite, TZXBlockShiftedByAnotherProgram) {
  using fixtures::TapeData;
  using fixtures::TzxStandardData;
  const Bytes a = TzxStandardData(1000, TapeData(0xFF, Bytes(8, 1)));
  const Bytes b = TzxStandardData(1000, TapeData(0xFF, Bytes(8, 2)));
  const Bytes image = fixtures::TzxFile(1, 20, {a, b});
  // A block inserted in front: every later block moves by one place and 14 bytes.
  const Bytes shifted = fixtures::TzxFile(1, 20, {a, a, b});
  Listed l("/mem/t.tzx", image, [](auto& p, auto par) { return NewTZXDataSource(p, par); });
  ASSERT_EQ(l.rows.size(), 2u);
  EXPECT_NE(l.rows[0].ID, l.rows[1].ID);
  auto second = l.item(1);
  Bytes edit = second->GetMetadata().ZX ? *ReadItemBytes(*second, 1 << 20) : Bytes{};
  l.Replace(shifted);
  const std::string name = second->String();
  ExpectRefused(second->Write(edit), name, l, shifted);
  // Before, F8 here deleted the block now at that position: the inserted copy of "a".
  ExpectRefused(l.source->DeleteItems({l.rows[1].ID}), name, l, shifted);
}

TEST(StaleWrite, SNABankChangedByAnotherProgram) {
  const Bytes image = fixtures::SNA128(131103);
  Listed l("/mem/s.sna", image, [](auto& p, auto par) { return NewSNADataSource(p, par); });
  auto bank = l.item(1);
  const Bytes loaded = *ReadItemBytes(*bank, 1 << 20);
  Bytes changed = image;
  changed[27 + 49152 + 4 + 100] ^= 0xFF;  // inside the first extra bank
  l.Replace(changed);
  ExpectRefused(bank->Write(loaded), bank->String(), l, changed);
}

TEST(StaleWrite, ZIPEntriesChangedByAnotherProgram) {
  using ziptest::B;
  fixtures::TempDir t;
  const std::string zip = t / "a.zip";
  ziptest::BuildZip(zip, {{"hello", B("hello")}, {"demo", B("demo")}, {"docs/", {}}, {"docs/x", B("x")}});
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  ASSERT_TRUE(src->GetDisplayRows());
  auto hello = *src->GetItem("hello");  // F4 on "hello"
  auto docs = *src->NavigateInto("docs/");
  ASSERT_TRUE(docs.Source->GetDisplayRows());

  // Another program puts other bytes under the same name and drops the folder.
  ziptest::BuildZip(zip, {{"hello", B("HELLO!")}, {"demo", B("demo")}});
  const Bytes onDisk = fixtures::ReadFileBytes(zip);
  auto refused = [&](const Status& st, const std::string& name) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, name + kStale);
    EXPECT_EQ(fixtures::ReadFileBytes(zip), onDisk) << "nothing was written";
  };
  refused(hello->Write(B("HELLO")), "hello");
  refused(src->DeleteItems({"hello"}), "hello");
  refused(dynamic_cast<StringRenamer&>(*src).RenameItem("hello", "bye"), "hello");
  auto out = src->GetItems({"demo", "hello"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, std::string("hello") + kStale);
  // A copy into the listed folder would bring it back with only the new file in it.
  fixtures::MemItem file("new", B("new"));
  refused(docs.Source->ImportItem(file), "docs");
  auto batch = docs.Source->ImportItems({{&file, "new"}}, [](std::size_t) { return true; });
  ASSERT_EQ(batch.size(), 1u);
  refused(batch[0], "docs");

  // Listed again, the same changes go through.
  ASSERT_TRUE(src->GetDisplayRows());
  auto fresh = *src->GetItem("hello");
  ASSERT_TRUE(fresh->Write(B("HELLO")));
  EXPECT_EQ(*src->ReadFile("hello", 100), B("HELLO"));
}

}  // namespace
}  // namespace tolvane
