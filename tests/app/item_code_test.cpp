// CodeOfItem: which bytes of an item are disassembled, and from which address.
#include "viewers/item_code.hpp"

#include <gtest/gtest.h>

#include "fixtures/trdos_fixtures.hpp"

namespace tolvane {
namespace {

// Builds metadata with only the ZX part set; the TR-DOS cases pass type 0 with an extension
// letter, and the tape case passes type 3 with extension 0.
ItemMetadata ZX(std::uint8_t type, std::uint8_t ext, std::uint16_t start, std::uint16_t length) {
  ItemMetadata md;
  md.ZX = std::make_shared<ZXMetadata>();
  md.ZX->FileType = type;
  md.ZX->FileExt = ext;
  md.ZX->Start = start;
  md.ZX->Length = length;
  return md;
}

// Each case feeds CodeOfItem a zero-filled buffer of the given size. For example, a 'C' file of
// length 333 in 512 bytes (two 256-byte sectors) is cut to 333. In the wrapped case, 70000 &
// 0xFFFF is 4464, which is far short of the 70000 host bytes, so the whole buffer is kept.
TEST(CodeOfItem, CodeStopsAtItsLengthOnlyWhereTheRestIsSectorPadding) {
  struct Case {
    const char* name;
    ItemMetadata md;
    std::size_t size;
    ItemCode want;
  };
  const Case cases[] = {
      {"trdos_code_in_two_sectors", ZX(0, 'C', 0x8000, 333), 512, {0, 333, 0x8000}},
      {"trdos_code_filling_its_sectors", ZX(0, 'C', 0x6000, 512), 512, {0, 512, 0x6000}},
      {"trdos_basic_keeps_everything_at_zero", ZX(0, 'B', 333, 333), 512, {0, 512, 0}},
      {"trdos_data_is_not_cut", ZX(0, 'D', 0x8000, 10), 256, {0, 256, 0x8000}},
      {"tape_bytes", ZX(3, 0, 0x4000, 6912), 6912, {0, 6912, 0x4000}},
      // A host file of 70000 bytes whose 16-bit length wrapped: not padding.
      {"wrapped_length_is_no_padding", ZX(0, 'C', 0, 70000 & 0xFFFF), 70000, {0, 70000, 0}},
      {"no_metadata", ItemMetadata{}, 100, {0, 100, 0}},
  };
  for (const Case& c : cases) {
    // Only the size matters here; the bytes themselves are never inspected for these cases.
    const Bytes data(c.size, 0);
    const ItemCode got = CodeOfItem(c.md, data);
    EXPECT_EQ(got.offset, c.want.offset) << c.name;
    EXPECT_EQ(got.length, c.want.length) << c.name;
    EXPECT_EQ(got.origin, c.want.origin) << c.name;
  }
}

// With empty metadata, the Hobeta header supplies the origin and length, and the body starts after
// its 17 bytes. The 5-byte BASIC file is expected to keep its full 256-byte sector.
TEST(CodeOfItem, HobetaBodyAfterItsHeader) {
  const Bytes code = fixtures::MakeHobeta(fixtures::FileSpec("code", 'C', 0x6000, 300, Bytes(300, 0xC9)));
  const ItemCode got = CodeOfItem(ItemMetadata{}, code);
  EXPECT_EQ(got.offset, 17u);
  EXPECT_EQ(got.length, 300u);
  EXPECT_EQ(got.origin, 0x6000);
  const Bytes basic = fixtures::MakeHobeta(fixtures::FileSpec("prog", 'B', 5, 5, Bytes(5, 0)));
  EXPECT_EQ(CodeOfItem(ItemMetadata{}, basic).length, 256u);
}

}  // namespace
}  // namespace tolvane
