// hexView: the hex editor's byte grid: offsets, sixteen bytes a row, characters, nibble overtyping.
#pragma once

#include <cstddef>
#include <functional>

#include "core/bytes.hpp"
#include "core/error.hpp"
#include "ui/widget.hpp"

namespace tolvane {

class hexView : public ui::Widget {
 public:
  explicit hexView(Bytes bytes);

  void Draw(ui::Canvas& canvas) override;
  bool OnKey(const ui::KeyEvent& ev, ui::EventContext& ctx) override;
  bool OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) override;

  /// Hands the bytes to onSave, which may finish later and reports a success
  /// through Saved().
  void Save();
  /// Tells the view that `saved` is now on disk: isDirty clears when the bytes
  /// are still those.
  void Saved(const Bytes& saved);
  /// Calls onUpdate with the current cursor, length and dirty flag.
  void NotifyUpdate();

  Bytes data;
  std::size_t cursor = 0;
  bool highNibble = true;
  std::size_t rowOffset = 0;
  bool isDirty = false;
  std::function<void()> onClose;
  std::function<void(const Bytes&)> onSave;
  std::function<void(std::size_t cursor, std::size_t length, bool dirty)> onUpdate;

 private:
  void typeDigit(int value);
};

/// The character column's text for a byte: the Spectrum character, "." for 0x02-0x1F.
std::string HexCharColumn(std::uint8_t b);

}  // namespace tolvane
