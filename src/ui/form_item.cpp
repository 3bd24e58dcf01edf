// FormItem: label drawing and the colours a form hands down.
#include "ui/form_item.hpp"

#include "ui/utf8.hpp"

namespace tolvane::ui {

// Stores the label width and colours a form hands down, and draws the label clipped to the item
// width. DrawLabel returns the column where a subclass starts drawing its field.
void FormItem::SetFormAttributes(int labelWidth, Color labelColor, Color background, Color fieldText,
                                 Color fieldBackground) {
  labelWidth_ = labelWidth;
  labelColor_ = labelColor;
  SetBackgroundColor(background);
  fieldText_ = fieldText;
  fieldBackground_ = fieldBackground;
}

int FormItem::DrawLabel(Canvas& canvas) {
  const Rect in = InnerRect();
  // A width of 0 falls back to the label's own tag-stripped display width.
  const int width = labelWidth_ > 0 ? labelWidth_ : DisplayWidth(StripTags(label_));
  const auto runs = ParseTags(label_, Style(labelColor_, GetBackgroundColor()));
  canvas.PrintRuns(in.x, in.y, runs, std::min(width, in.width));
  return in.x + std::min(width, in.width);
}

}  // namespace tolvane::ui
