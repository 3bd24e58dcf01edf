// Focus-following border colour.
#include "app/dynamic_border_wrapper.hpp"

#include "app/colors.hpp"

namespace tolvane {

// The colour is set on every draw, before the inner widget draws, so a focus change shows on the
// next redraw.
void dynamicBorderWrapper::Draw(ui::Canvas& canvas) {
  Color c = HasFocus() ? palette::Accent : palette::Muted;
  box_->SetBorderColor(c);
  box_->SetTitleColor(c);
  ui::Wrapper::Draw(canvas);
}

}  // namespace tolvane
