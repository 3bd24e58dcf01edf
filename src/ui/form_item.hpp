// FormItem: the base of input fields and check boxes: a label and a field in one row.
#pragma once

#include <functional>
#include <string>

#include "ui/key_event.hpp"
#include "ui/widget.hpp"

namespace tolvane::ui {

/// A labelled item of a Form, one row high. The form sets the label width so
/// that fields line up, and passes its colours with SetFormAttributes.
class FormItem : public Widget {
 public:
  FormItem& SetLabel(std::string label) { label_ = std::move(label); return *this; }
  [[nodiscard]] const std::string& GetLabel() const { return label_; }
  FormItem& SetLabelColor(Color c) { labelColor_ = c; return *this; }
  /// Cells reserved for the label (0: its own length).
  FormItem& SetLabelWidth(int w) { labelWidth_ = w; return *this; }
  /// Width of the field part in cells (0: as wide as the item allows).
  [[nodiscard]] virtual int GetFieldWidth() const = 0;
  /// Colours a form hands to its items.
  virtual void SetFormAttributes(int labelWidth, Color labelColor, Color background, Color fieldText,
                                 Color fieldBackground);
  /// Called when the user leaves the item with Enter, Escape, Tab or Backtab;
  /// a Form uses it to move on.
  void SetFinishedFunc(std::function<void(Key)> f) { onFinished_ = std::move(f); }

 protected:
  /// Draws the label at the start of the row; returns the x where the field starts.
  int DrawLabel(Canvas& canvas);
  void Finished(Key k) {
    if (onFinished_) onFinished_(k);
  }

  std::string label_;
  Color labelColor_;
  int labelWidth_ = 0;
  Color fieldText_;
  Color fieldBackground_;

 private:
  std::function<void(Key)> onFinished_;
};

}  // namespace tolvane::ui
