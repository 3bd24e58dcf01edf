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

  void SetOnSave(std::function<Status(ByteSpan)> f) { view->onSave = std::move(f); }
  void SetOnClose(std::function<void()> f) { view->onClose = std::move(f); }
  bool IsDirty() const { return view->isDirty; }

  void Draw(ui::Canvas& canvas) override;

  std::shared_ptr<hexView> view;
  std::shared_ptr<ui::TextView> status;

 private:
  std::string name_;
};

/// The editor over the bytes, titled with the item's name.
std::shared_ptr<HexEditor> NewHexEditor(const std::string& title, Bytes bytes);

}  // namespace tolvane
