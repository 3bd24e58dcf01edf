// Clickable labels for the menu bar and the F-key bar.
#include "app/clickable_text_view.hpp"

#include "app/colors.hpp"

namespace tolvane {

bool clickableTextView::OnMouse(const ui::MouseEvent& ev, ui::EventContext&) {
  if (ev.action != ui::MouseAction::LeftClick || !clickFunc || !InRect(ev.x, ev.y)) return false;
  auto fn = clickFunc;  // the callback may replace or drop this view
  fn(ev);
  return true;
}

std::shared_ptr<clickableTextView> newMenuButton(const std::string& label,
                                                 std::function<void(const ui::MouseEvent&)> onClick) {
  auto b = std::make_shared<clickableTextView>();
  b->SetText(label);
  b->SetTextAlign(ui::Align::Center);
  b->SetDynamicColors(true);
  b->SetWrap(false);  // a label too long for its button ends in "…"
  b->SetBackgroundColor(palette::Bar);
  b->SetBorderColor(palette::Bar);
  b->SetTextStyle(ui::Style(palette::Text, palette::Bar));
  b->SetFocusable(false);
  b->clickFunc = std::move(onClick);
  return b;
}

}  // namespace tolvane
