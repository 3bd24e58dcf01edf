// newMenuList: the list widget the pop-up menus use.
#pragma once

#include <memory>

#include "ui/list.hpp"

namespace tolvane {

/// A list without secondary lines whose highlight spans the whole line.
inline std::shared_ptr<ui::List> newMenuList() {
  auto l = std::make_shared<ui::List>();
  l->ShowSecondaryText(false);
  l->SetHighlightFullLine(true);
  return l;
}

}  // namespace tolvane
