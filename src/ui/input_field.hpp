// InputField: a one-line text entry with a label and a length limit.
#pragma once

#include <functional>
#include <string>

#include "ui/form_item.hpp"

namespace tolvane::ui {

/// One-line text entry. Typed characters are inserted at the cursor;
/// Backspace, Delete, Left, Right, Home, End (and Ctrl+A / Ctrl+E, Ctrl+U
/// to clear) edit. Control characters are never inserted. Enter, Escape,
/// Tab and Backtab finish the item.
class InputField : public FormItem {
 public:
  InputField();

  InputField& SetText(std::string text);
  [[nodiscard]] const std::string& GetText() const { return text_; }
  /// Field width in cells; 0 fills the rest of the row.
  InputField& SetFieldWidth(int w) {
    fieldWidth_ = w;
    return *this;
  }
  [[nodiscard]] int GetFieldWidth() const override { return fieldWidth_; }
  /// Longest text in characters (code points); 0 for no limit.
  InputField& SetMaxLength(int n) {
    maxLength_ = n;
    return *this;
  }
  InputField& SetFieldTextColor(Color c) {
    fieldText_ = c;
    return *this;
  }
  InputField& SetFieldBackgroundColor(Color c) {
    fieldBackground_ = c;
    return *this;
  }
  InputField& SetPlaceholder(std::string p) {
    placeholder_ = std::move(p);
    return *this;
  }
  /// Decides whether a new text (after a typed character) is accepted.
  void SetAcceptanceFunc(std::function<bool(const std::string& text, char32_t last)> f) {
    accept_ = std::move(f);
  }
  void SetChangedFunc(std::function<void(const std::string&)> f) { onChanged_ = std::move(f); }
  /// Called with the key that finished editing (Enter, Escape, Tab, Backtab).
  void SetDoneFunc(std::function<void(Key)> f) { onDone_ = std::move(f); }
  /// Cursor position in characters.
  [[nodiscard]] int GetCursor() const { return cursor_; }

  void Draw(Canvas& canvas) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;
  /// Inserts pasted text at the cursor as if typed: line breaks and tabs
  /// become spaces, other control characters are dropped.
  bool OnPaste(const std::string& text, EventContext& ctx) override;

 private:
  void Changed();
  /// Inserts one character at the cursor; false when the limit or the acceptance function refused it.
  bool Insert(char32_t ch);

  std::string text_;
  std::string placeholder_;
  int fieldWidth_ = 0;
  int maxLength_ = 0;
  int cursor_ = 0;  // in code points
  int scroll_ = 0;  // first code point shown
  std::function<bool(const std::string&, char32_t)> accept_;
  std::function<void(const std::string&)> onChanged_;
  std::function<void(Key)> onDone_;
};

}  // namespace tolvane::ui
