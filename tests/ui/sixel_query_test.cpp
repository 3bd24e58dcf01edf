// Terminal replies to the sixel and cell-size queries; images on the canvas giving way to what is drawn over them.
#include "ui/sixel_query.hpp"

#include <gtest/gtest.h>

#include "ui/canvas.hpp"

namespace tolvane::ui {
namespace {

TEST(TerminalReplies, ReadsDA1AttributesAndCellSize) {
  struct Case {
    const char* bytes;
    bool complete, sixel;
    std::optional<PixelSize> cell;
    const char* stray;
  };
  const Case cases[] = {
      {"\x1b[?62;4;6;22c", true, true, std::nullopt, ""},            // xterm -ti vt340
      {"\x1b[6;20;10t\x1b[?64;1;2;4c", true, true, PixelSize{10, 20}, ""},
      {"\x1b[?1;2c", true, false, std::nullopt, ""},                  // tmux: no attribute 4
      {"\x1b[?4;1c", true, false, std::nullopt, ""},                  // 4 as the class, not an attribute
      {"q\x1b[?62;4c", true, true, std::nullopt, "q"},                // a key typed before the reply
      {"\x1b[?62;4", false, false, std::nullopt, "\x1b[?62;4"},       // cut short
      {"", false, false, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const TerminalReplies r = ParseTerminalReplies(c.bytes);
    EXPECT_EQ(r.complete, c.complete) << c.bytes;
    EXPECT_EQ(r.sixel, c.sixel) << c.bytes;
    EXPECT_EQ(r.cell, c.cell) << c.bytes;
    EXPECT_EQ(r.stray, c.stray) << c.bytes;
  }
}

TEST(CanvasImage, StaysUntilACellOfItsAreaIsWritten) {
  Canvas canvas(20, 10);
  auto sixel = std::make_shared<const std::string>("\x1bPq\x1b\\");
  canvas.SetImage({2, 2, 5, 4}, sixel);
  canvas.Set(0, 0, U'x', {});
  canvas.Set(7, 2, U'x', {});  // just right of the area
  ASSERT_TRUE(canvas.Image());
  EXPECT_EQ(canvas.Image()->area, (Rect{2, 2, 5, 4}));
  canvas.Set(6, 5, U'm', {});  // a menu corner over the image
  EXPECT_FALSE(canvas.Image());

  canvas.SetImage({2, 2, 5, 4}, sixel);
  canvas.Clear();
  EXPECT_FALSE(canvas.Image());
}

}  // namespace
}  // namespace tolvane::ui
