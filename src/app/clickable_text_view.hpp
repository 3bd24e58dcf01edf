// clickableTextView: a text view that runs a callback on a left click (menu-bar and F-key buttons).
#pragma once

#include <functional>
#include <string>

#include "ui/text_view.hpp"

namespace tolvane {

class clickableTextView : public ui::TextView {
 public:
  std::function<void(const ui::MouseEvent&)> clickFunc;

  bool OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) override;
};

/// A centred, colour-tagged label on the bar colour that calls `onClick` when clicked.
std::shared_ptr<clickableTextView> newMenuButton(const std::string& label,
                                                 std::function<void(const ui::MouseEvent&)> onClick);

}  // namespace tolvane
