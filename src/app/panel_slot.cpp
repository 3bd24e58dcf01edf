// Panel slots.
#include "app/panel_slot.hpp"

#include "app/app.hpp"
#include "app/panel.hpp"

namespace tolvane {

// The panel is placed through SetPanel, so the first panel gets the same mark clearing, callbacks
// and PanelsChanged notice as any later swap.
PanelSlot::PanelSlot(App* a, std::shared_ptr<Panel> panel) : ui::Flex(ui::Direction::Vertical), app(a) {
  SetBackgroundColor(Color::Default());  // the panel paints its own area
  SetPanel(std::move(panel));
}

std::shared_ptr<PanelSlot> NewPanelSlot(App* app, std::shared_ptr<Panel> panel) {
  return std::make_shared<PanelSlot>(app, std::move(panel));
}

void PanelSlot::SetPanel(std::shared_ptr<Panel> panel, bool keepMarks) {
  // The old panel leaves the flex before the new one is added, so the slot never holds more than
  // one panel.
  if (current) RemoveItem(current);
  current = std::move(panel);
  // By default, marks left on a panel from an earlier visit are dropped when it is shown again.
  if (!keepMarks) current->ClearSelection();
  // Navigating from the panel replaces it inside this same slot and then gives keyboard focus to
  // the new panel's table.
  current->SetOnNavigate([this](std::shared_ptr<Panel> next) {
    SetPanel(next);
    app->Application->SetFocus(next->GetTable());
  });
  current->SetOnFocus([this] { app->SetActiveSlot(this); });
  AddItem(current, 0, 1, true);
  // This runs on every swap, including the one made by the constructor.
  app->PanelsChanged();
}

}  // namespace tolvane
