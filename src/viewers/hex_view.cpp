// hexView drawing, keys and mouse.
#include "viewers/hex_view.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/colors.hpp"
#include "helpers/format.hpp"

namespace tolvane {

namespace {

// Bytes per row; the columns below assume 16: eight bytes, an extra space, then eight more.
constexpr std::size_t kRow = 16;
// The offset takes columns 0-8 ("%08X "), byte 0 starts at 9, byte 7 at 30 and byte 8 at 34 after
// the extra gap, byte 15 ends at 56, then '|' at 58, the characters at 59-74 and '|' at 75.
constexpr int kBarLeft = 58;
constexpr int kCharsLeft = 59;
constexpr int kBarRight = 75;

// Column of byte j's high digit inside the row.
int hexColumn(std::size_t j) { return static_cast<int>(j < 8 ? 9 + 3 * j : 10 + 3 * j); }

// Returns -1 for any other character; OnKey swallows such runes without changing a byte.
int hexDigitValue(char32_t r) {
  if (r >= U'0' && r <= U'9') return static_cast<int>(r - U'0');
  if (r >= U'a' && r <= U'f') return static_cast<int>(r - U'a') + 10;
  if (r >= U'A' && r <= U'F') return static_cast<int>(r - U'A') + 10;
  return -1;
}

}  // namespace

// 0x00 and 0x01 lie outside the dotted range and go through ZXCharToString like the printable
// codes.
std::string HexCharColumn(std::uint8_t b) {
  if (b >= 0x02 && b <= 0x1F) return ".";
  return ZXCharToString(b);
}

hexView::hexView(Bytes bytes) : data(std::move(bytes)) {}

void hexView::NotifyUpdate() {
  if (onUpdate) onUpdate(cursor, data.size(), isDirty);
}

void hexView::Save() {
  if (onSave) onSave(data);
}

void hexView::Saved(const Bytes& saved) {
  if (saved != data) return;
  isDirty = false;
  NotifyUpdate();
}

void hexView::Draw(ui::Canvas& canvas) {
  DrawFrame(canvas);
  const ui::Rect in = InnerRect();
  if (in.width <= 0 || in.height <= 0) return;
  auto clip = canvas.PushClip(in);

  const std::size_t h = static_cast<std::size_t>(in.height);
  // Scrolls just enough to keep the cursor row visible: with 10 rows showing and the cursor at
  // 0x1A5 (row 26), rowOffset 0 becomes 17, putting row 26 on the last line.
  const std::size_t r = cursor / kRow;
  if (r < rowOffset) rowOffset = r;
  if (r >= rowOffset + h) rowOffset = r - h + 1;

  const ui::Style muted(palette::Muted, GetBackgroundColor());
  const ui::Style plain(palette::Text, GetBackgroundColor());
  const ui::Style current(colors::Yellow, GetBackgroundColor());
  const ui::Style nibble(colors::Yellow, palette::BrightWhite);
  // Rounded up so a partial last row is drawn: 17 bytes make 2 rows, and the second row's count
  // below is 1.
  const std::size_t rows = (data.size() + kRow - 1) / kRow;
  for (std::size_t i = 0; i < h; ++i) {
    const std::size_t row = rowOffset + i;
    if (row >= rows) break;
    const int y = in.y + static_cast<int>(i);
    const std::size_t first = row * kRow;
    canvas.Print(in.x, y, fmt::format("{:08X} ", first), muted);
    canvas.Set(in.x + kBarLeft, y, U'|', muted);
    canvas.Set(in.x + kBarRight, y, U'|', muted);
    const std::size_t count = std::min(kRow, data.size() - first);
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t index = first + j;
      const std::uint8_t b = data[index];
      const bool atCursor = index == cursor;
      const int x = in.x + hexColumn(j);
      canvas.Print(x, y, fmt::format("{:02X}", b), atCursor ? current : plain);
      // The digit being typed is highlighted only while the grid has focus, over the yellow cursor
      // byte.
      if (atCursor && HasFocus()) {
        const int nx = highNibble ? x : x + 1;
        const char digit = fmt::format("{:02X}", b)[highNibble ? 0 : 1];
        canvas.Set(nx, y, static_cast<char32_t>(digit), nibble);
      }
      canvas.Print(in.x + kCharsLeft + static_cast<int>(j), y, HexCharColumn(b), atCursor ? current : plain);
    }
  }
  // Keys and mouse move the cursor without calling NotifyUpdate themselves, so the status line
  // catches up here on each draw.
  NotifyUpdate();
}

// The high nibble is written first, then the low one, after which the cursor advances, except on
// the last byte where further digits keep rewriting that low nibble; byte 0x3C followed by typing
// 'a' and then '5' becomes 0xAC and then 0xA5.
void hexView::typeDigit(int value) {
  if (data.empty()) return;  // no byte to change
  std::uint8_t& b = data[cursor];
  if (highNibble) {
    b = static_cast<std::uint8_t>((b & 0x0F) | (value << 4));
    highNibble = false;
  } else {
    b = static_cast<std::uint8_t>((b & 0xF0) | value);
    if (cursor + 1 < data.size()) {
      ++cursor;
      highNibble = true;
    }
  }
  isDirty = true;
}

bool hexView::OnKey(const ui::KeyEvent& ev, ui::EventContext&) {
  using ui::Key;
  // Every plain rune is consumed, including non-hex ones, so letters never fall through to other
  // handlers.
  if (ev.key == Key::Rune && !ev.HasMod(ui::Mod::Ctrl) && !ev.HasMod(ui::Mod::Alt)) {
    const int v = hexDigitValue(ev.rune);
    if (v >= 0) typeDigit(v);
    return true;
  }
  if (ev.IsCtrl('s') || ev.key == ui::FKey(2)) {
    Save();  // a failure is reported by onSave; the edits stay dirty
    return true;
  }
  if (ev.key == Key::Escape || ev.key == ui::FKey(10)) {
    if (onClose) {
      auto fn = onClose;  // closing may destroy this view
      fn();
    }
    return true;
  }
  const std::size_t len = data.size();
  // With no bytes only saving and closing act; every move below relies on len - 1 being a valid
  // index.
  if (len == 0) return true;
  // One page is 16 bytes for each visible row; the moves below do not touch highNibble except Home
  // and End.
  const std::size_t page = kRow * static_cast<std::size_t>(std::max(0, InnerRect().height));
  switch (ev.key) {
    case Key::Up:
      if (cursor >= kRow) cursor -= kRow;
      break;
    case Key::Down:
      if (cursor + kRow < len) cursor += kRow;
      break;
    case Key::Right:
      if (highNibble) {
        highNibble = false;
      } else if (cursor + 1 < len) {
        ++cursor;
        highNibble = true;
      }
      break;
    case Key::Left:
      if (!highNibble) {
        highNibble = true;
      } else if (cursor > 0) {
        --cursor;
        highNibble = false;
      }
      break;
    case Key::PgUp:
      // Less than a page from the top keeps the column in the first row: with a 160-byte page,
      // cursor 37 goes to 5.
      cursor = cursor >= page ? cursor - page : cursor % kRow;
      break;
    case Key::PgDn:
      // Past the end clamps to the last byte, losing the column.
      cursor = cursor + page >= len ? len - 1 : cursor + page;
      break;
    case Key::Home:
      cursor -= cursor % kRow;
      highNibble = true;
      break;
    case Key::End:
      // Moves to the row's last byte, or to the data's last byte on a short final row.
      cursor = std::min(cursor - cursor % kRow + kRow - 1, len - 1);
      highNibble = false;
      break;
    default:
      break;
  }
  return true;
}

bool hexView::OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) {
  if (ev.action != ui::MouseAction::LeftClick || !InRect(ev.x, ev.y)) return false;
  const ui::Rect in = InnerRect();
  if (!in.Contains(ev.x, ev.y)) return false;
  ctx.SetFocus(Self());
  const int c = ev.x - in.x;
  const int y = ev.y - in.y;
  // h counts from byte 0's high digit: h 0-23 covers bytes 0-7 and c-10 over 24-47 covers bytes
  // 8-15, with remainder 0 the high digit; a click on a byte's trailing space picks its low
  // nibble, and the extra gap (h 24), the offsets and the character column select nothing.
  const int h = c - 9;
  int j = -1;
  bool high = false;
  if (h >= 0 && h <= 23) {
    j = h / 3;
    high = h % 3 == 0;
  } else if (h >= 25 && h <= 48) {
    j = (c - 10) / 3;
    high = (c - 10) % 3 == 0;
  }
  if (j < 0) return false;
  // Screen rows count from rowOffset, so a click on the third visible row with rowOffset 5 hits
  // row 7.
  const std::size_t index = static_cast<std::size_t>(j) + kRow * (static_cast<std::size_t>(y) + rowOffset);
  if (index >= data.size()) return false;
  cursor = index;
  highNibble = high;
  return true;
}

}  // namespace tolvane
