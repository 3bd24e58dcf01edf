// TextArea: read-only multi-line text with a cursor and keyboard or mouse selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widget.hpp"

namespace tolvane::ui {

/// Plain text (no tags) shown wrapped at the view width, with a cursor and a
/// selection. The text cannot be changed by keys. Wrapping is computed once
/// per text and width into an index of row starts, so moving and scrolling
/// cost what the screen costs, even for a 4 MiB text. Tabs advance to the
/// next multiple of 8 cells; control characters show as U+FFFD.
///
/// Keys: arrows, PgUp/PgDn, Home/End (row), Ctrl+Home/Ctrl+End (text); with
/// Shift they extend the selection, without they clear it. Mouse: a left
/// press places the cursor, dragging selects, the wheel scrolls.
class TextArea : public Widget {
 public:
  TextArea();

  /// Replaces the text; cursor, selection and scrolling go to the start.
  TextArea& SetText(std::string text);
  [[nodiscard]] const std::string& GetText() const { return text_; }
  /// The selected text ("" when nothing is selected).
  [[nodiscard]] std::string GetSelectedText() const;
  /// Byte offsets [start, end) of the selection.
  [[nodiscard]] std::pair<std::size_t, std::size_t> GetSelection() const;
  /// Selects bytes [start, end) (snapped to code point starts); cursor at end.
  TextArea& Select(std::size_t start, std::size_t end);
  /// Byte offset of the cursor.
  [[nodiscard]] std::size_t GetCursor() const { return cursor_; }
  TextArea& SetWrap(bool on);
  TextArea& SetTextStyle(Style s) { textStyle_ = s; return *this; }
  TextArea& SetSelectedStyle(Style s) { selectedStyle_ = s; return *this; }
  /// Index of the first screen row shown.
  [[nodiscard]] int GetRowOffset() const { return top_; }
  /// Number of screen rows the text takes at the current width.
  [[nodiscard]] int GetRowCount();

  void Draw(Canvas& canvas) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;

 private:
  void Reindex(int width);
  [[nodiscard]] int RowOf(std::size_t offset) const;
  [[nodiscard]] int ColumnOf(std::size_t offset) const;
  [[nodiscard]] std::size_t OffsetAt(int row, int column) const;
  [[nodiscard]] std::size_t RowEnd(int row) const;
  void MoveTo(std::size_t offset, bool extend);
  void ScrollToCursor();

  std::string text_;
  bool wrap_ = true;
  Style textStyle_;
  Style selectedStyle_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
  int desiredColumn_ = -1;  // column kept when moving up and down
  int top_ = 0;
  bool followCursor_ = false;
  bool dragging_ = false;
  int indexedWidth_ = -1;
  std::vector<std::uint32_t> rowStarts_;  // byte offset where each screen row starts
};

}  // namespace tolvane::ui
