// TextView: read-only text with colour tags, word wrap, alignment and scrolling.
#pragma once

#include <string>
#include <vector>

#include "ui/tags.hpp"
#include "ui/widget.hpp"

namespace tolvane::ui {

/// Shows text inside its inner rectangle. With dynamic colours on, the text
/// is parsed for colour tags (ParseTags); otherwise shown as is. Lines are
/// split at "\n"; with wrap on, long lines break at word boundaries (or
/// mid-word when a word is wider than the view). Keys (when focusable and
/// focused) and the wheel scroll.
class TextView : public Widget {
 public:
  TextView();

  TextView& SetText(std::string text);
  [[nodiscard]] const std::string& GetText() const { return text_; }
  TextView& SetDynamicColors(bool on);
  TextView& SetWrap(bool on);
  TextView& SetWordWrap(bool on);
  TextView& SetTextAlign(Align a) { align_ = a; return *this; }
  TextView& SetTextColor(Color c);
  [[nodiscard]] Color GetTextColor() const { return textColor_; }
  TextView& SetTextStyle(Style s);
  TextView& ScrollTo(int row);
  TextView& ScrollToBeginning() { return ScrollTo(0); }
  TextView& ScrollToEnd();
  [[nodiscard]] int GetScrollOffset() const { return top_; }
  /// Number of screen rows the text takes at the current width.
  [[nodiscard]] int GetWrappedLineCount();

  void Draw(Canvas& canvas) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;

 private:
  void Reflow(int width);

  std::string text_;
  bool dynamicColors_ = false;
  bool wrap_ = true;
  bool wordWrap_ = true;
  Align align_ = Align::Left;
  Color textColor_;
  Attr textAttrs_ = Attr::None;
  int top_ = 0;
  bool toEnd_ = false;
  // Cache of wrapped rows for one width.
  int cachedWidth_ = -1;
  bool dirty_ = true;
  std::vector<std::vector<StyledRun>> rows_;
};

}  // namespace tolvane::ui
