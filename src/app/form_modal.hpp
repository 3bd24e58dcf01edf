// Form dialogs: a framed, centred box with title, message and a form of fields and buttons.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/form.hpp"
#include "ui/widget.hpp"

namespace tolvane {

struct FormModalConfig {
  std::string Title;               ///< "" for none
  std::string Message;             ///< colour tags allowed; "" for none
  std::shared_ptr<ui::Form> Form;  ///< built by the caller
  int Width = 0;                   ///< 0: computed from the texts
  int Height = 0;                  ///< 0: computed from the contents
  std::function<void()> OnClose;   ///< what Escape does; null: Escape closes the dialog
  int ScreenRows = 0;              ///< the screen's height when known: a long message may fill it
};

class FormModal {
 public:
  std::shared_ptr<ui::Widget> GetPrimitive() const { return primitive; }
  std::shared_ptr<ui::Widget> GetFocusTarget() const { return focusTarget; }
  /// Escape's action when the config gave none (ShowFormModal points it at the close callback).
  void SetEscapeFunc(std::function<void()> f) { *escape = std::move(f); }
  int Width() const { return width; }
  int Height() const { return height; }

 private:
  friend FormModal NewFormModal(FormModalConfig config);
  std::shared_ptr<ui::Widget> primitive;
  std::shared_ptr<ui::Widget> focusTarget;
  std::shared_ptr<std::function<void()>> escape = std::make_shared<std::function<void()>>();
  int width = 0;
  int height = 0;
};

FormModal NewFormModal(FormModalConfig config);

}  // namespace tolvane
