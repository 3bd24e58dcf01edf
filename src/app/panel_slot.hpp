// PanelSlot: one side of the screen; shows exactly one Panel and swaps it on navigation.
#pragma once

#include <memory>

#include "ui/flex.hpp"

namespace tolvane {

class App;
class Panel;

class PanelSlot : public ui::Flex {
 public:
  PanelSlot(App* app, std::shared_ptr<Panel> panel);

  /// Shows the panel in place of the current one, clearing its marks unless told
  /// to keep them; does not refresh it.
  void SetPanel(std::shared_ptr<Panel> panel, bool keepMarks = false);
  std::shared_ptr<Panel> GetPanel() const { return current; }

 private:
  std::shared_ptr<Panel> current;
  App* app;
};

std::shared_ptr<PanelSlot> NewPanelSlot(App* app, std::shared_ptr<Panel> panel);

}  // namespace tolvane
