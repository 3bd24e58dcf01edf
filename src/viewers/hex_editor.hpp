// HexEditor: the framed hex editor page: the byte grid, the footer buttons and the status line.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/bytes.hpp"
#include "core/error.hpp"
#include "ui/flex.hpp"
#include "ui/text_view.hpp"
#include "viewers/hex_view.hpp"

namespace tolvane {

class HexEditor : public ui::Flex {
 public:
  explicit HexEditor(std::string name);

  void SetOnSave(std::function<void(const Bytes&)> f) { view->onSave = std::move(f); }
  void SetOnClose(std::function<void()> f) { view->onClose = std::move(f); }
  bool IsDirty() const { return view->isDirty; }

  void Draw(ui::Canvas& canvas) override;

  std::shared_ptr<hexView> view;
  std::shared_ptr<ui::TextView> status;
  /// What F7 searched for last, as typed.
  std::string lastSearch;

 private:
  std::string name_;
};

/// Moves the cursor to the next (or previous) match of the typed text or hex
/// bytes (see ParseBytePattern). Returns false when the text is no pattern or
/// has no match; the cursor stays then.
bool HexFind(hexView& view, const std::string& typed, bool forward);

/// Moves the cursor to the typed offset (see ParseOffset); false when it is
/// no offset or lies past the last byte.
bool HexGoto(hexView& view, const std::string& typed);

/// The editor over the bytes, titled with the item's name.
std::shared_ptr<HexEditor> NewHexEditor(const std::string& title, Bytes bytes);

}  // namespace tolvane
