// The ".sna", ".z80" and ".dsk" factories: validation messages and the sources they build.
#include <gtest/gtest.h>

#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "dsk/datasource_dsk.hpp"
#include "snapshot/datasource_sna.hpp"
#include "snapshot/datasource_z80.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {
namespace {

// Each case looks up a factory by extension and calls it on one path of the shared in-memory
// parent. An empty error means the source must open and report its type, its virtual dir as the
// path, and the same parent. Otherwise the factory must fail with exactly that message.
TEST(SnapshotAndDiskFactories, ValidateAndWrapMessages) {
  ExtensionRegistry registry;
  registry.Register(".sna", SNASourceFactory);
  registry.Register(".z80", Z80SourceFactory);
  registry.Register(".dsk", DSKSourceFactory);
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/ok.sna"] = fixtures::SNA48();
  // 131104 bytes is one past the accepted 131103, so the size check rejects it before anything is
  // parsed.
  parent->Files["/mem/bad.sna"] = Bytes(131104, 0);
  parent->Files["/mem/ok.z80"] = fixtures::Z80V23({}, {});
  // 29 bytes is one short of the 30 the Z80 check demands.
  parent->Files["/mem/bad.z80"] = Bytes(29, 0);
  parent->Files["/mem/ok.dsk"] = fixtures::CPCSampleDisk();
  // 255 bytes is one short of the 256-byte DSK minimum.
  parent->Files["/mem/bad.dsk"] = Bytes(255, 0);

  struct Case {
    std::string ext, id, type, error;
  };
  const std::vector<Case> cases = {
      {".sna", "/mem/ok.sna", "sna", ""},
      {".sna", "/mem/bad.sna", "",
       "invalid SNA snapshot: invalid SNA file size: 131104 bytes (expected 49179, 131103, or 147487)"},
      {".z80", "/mem/ok.z80", "z80", ""},
      {".z80", "/mem/bad.z80", "", "invalid Z80 snapshot: Z80 file too short: less than 30 bytes"},
      {".dsk", "/mem/ok.dsk", "dsk", ""},
      {".dsk", "/mem/bad.dsk", "", "invalid DSK image: DSK file too short (less than 256 bytes)"},
      {".dsk", "/mem/missing.dsk", "", "open /mem/missing.dsk: no such file or directory"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the path, so a failing case names itself.
    SCOPED_TRACE(c.id);
    const auto* factory = registry.Get(c.ext);
    ASSERT_NE(factory, nullptr);
    auto source = (*factory)(c.id, parent);
    if (c.error.empty()) {
      ASSERT_TRUE(source) << source.error().message;
      EXPECT_EQ((*source)->GetType(), c.type);
      EXPECT_EQ((*source)->GetVirtualDir(), c.id);
      EXPECT_EQ((*source)->GetParentSource(), parent);
      // Listing must also succeed, so a source that passed validation is readable as well.
      EXPECT_TRUE((*source)->GetDisplayRows());
    } else {
      ASSERT_FALSE(source);
      EXPECT_EQ(source.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace tolvane
