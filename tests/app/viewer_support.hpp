// Shared pieces of the viewer, hex editor and disassembly tests: finding the open
// viewer, moving a panel's cursor to a name, BASIC lines and items that fail on demand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app_harness.hpp"
#include "ui/wrapper.hpp"
#include "viewers/hex_editor.hpp"
#include "viewers/text_viewer.hpp"

namespace tolvane::testing {

/// The widget inside the wrappers of the top page, as T (null when it is no T).
template <class T>
T* FrontWidget(AppHarness& h) {
  std::shared_ptr<ui::Widget> w = h.app->Pages->GetFrontPage();
  while (w) {
    if (auto* t = dynamic_cast<T*>(w.get())) return t;
    auto* wrapper = dynamic_cast<ui::Wrapper*>(w.get());
    if (wrapper == nullptr) return nullptr;
    w = wrapper->Inner();
  }
  return nullptr;
}

/// Draws the screen now: for dialogs opened by a direct call rather than by an event.
inline void Redraw(AppHarness& h) {
  h.Pump();
  h.app->Application->Draw();
}

/// True when one screen row holds both texts.
inline bool RowHas(const AppHarness& h, std::string_view a, std::string_view b) {
  for (int y = 0; y < h.term.Height(); ++y) {
    const std::string row = h.term.RowText(y);
    if (row.find(a) != std::string::npos && row.find(b) != std::string::npos) return true;
  }
  return false;
}

/// Row y without its first cell (a border), as text.
inline std::string InsideBorder(const AppHarness& h, int y) {
  const std::string row = h.term.RowText(y);
  std::size_t i = 1;
  while (i < row.size() && (static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) ++i;
  return row.substr(i);
}

inline TextViewer* OpenViewer(AppHarness& h) { return FrontWidget<TextViewer>(h); }
inline HexEditor* OpenEditor(AppHarness& h) { return FrontWidget<HexEditor>(h); }

/// Moves the active panel's cursor down from the top until its row's ID contains `part`.
inline bool CursorTo(AppHarness& h, std::string_view part) {
  h.Key(ui::Key::Home);
  for (int i = 0; i < 200; ++i) {
    if (h.Active().GetCurrentRowID().find(part) != std::string::npos) return true;
    h.Key(ui::Key::Down);
  }
  return false;
}

/// One tokenised BASIC line: number (big-endian), length (little-endian), body, 0x0D.
inline Bytes BasicLine(unsigned number, const Bytes& body) {
  const std::size_t len = body.size() + 1;
  Bytes out(4 + len);
  out[0] = static_cast<std::uint8_t>(number >> 8);
  out[1] = static_cast<std::uint8_t>(number);
  out[2] = static_cast<std::uint8_t>(len);
  out[3] = static_cast<std::uint8_t>(len >> 8);
  std::copy(body.begin(), body.end(), out.begin() + 4);
  out.back() = 0x0D;
  return out;
}

/// 10 PRINT "hi" as program bytes (0xF5 is PRINT).
inline Bytes PrintHiProgram() { return BasicLine(10, {0xF5, '"', 'h', 'i', '"'}); }

/// An item over bytes whose reader or Write can be made to fail.
class TestItem : public PanelItem {
 public:
  TestItem(std::string name, Bytes data, ItemMetadata md = {})
      : name_(std::move(name)), data_(std::move(data)), md_(std::move(md)) {}
  std::string ID() const override { return name_; }
  std::string String() const override { return name_; }
  ItemMetadata GetMetadata() const override { return md_; }
  Result<std::unique_ptr<ByteReader>> GetReader() const override {
    if (!openError.empty()) return Fail(openError);
    return std::unique_ptr<ByteReader>(new MemoryReader(data_));
  }
  Status Write(ByteSpan data) override {
    ++writes;
    if (!writeError.empty()) return Fail(writeError);
    if (writeThrough) return writeThrough(data);
    data_.assign(data.begin(), data.end());
    return Ok();
  }
  const Bytes& Data() const { return data_; }

  std::string openError;
  std::string writeError;
  /// When set, Write hands the bytes to it instead of keeping them.
  std::function<Status(ByteSpan)> writeThrough;
  int writes = 0;

 private:
  std::string name_;
  Bytes data_;
  ItemMetadata md_;
};

}  // namespace tolvane::testing
