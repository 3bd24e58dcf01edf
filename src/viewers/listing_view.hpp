// ListingView: a read-only text area over a line index that wraps only the lines it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/widget.hpp"
#include "viewers/listing_source.hpp"

namespace tolvane {

/// Shows plain UTF-8 text (no tags) wrapped at the view width, with a cursor
/// and a selection, like the toolkit's text area, but built for listings of
/// many megabytes: the text comes line by line from a ListingSource (which
/// may make its lines only when asked), and a line is wrapped only when it is
/// drawn or stepped over, so opening, paging and jumping to the end cost what
/// the screen costs. Tabs advance to the next
/// multiple of 8 cells; the canvas shows control characters as U+FFFD.
///
/// Keys: arrows, Page Up/Down, Home/End (row), Ctrl+Home/Ctrl+End (text);
/// with Shift they extend the selection, without they clear it. Mouse: a left
/// press places the cursor, dragging selects, the wheel scrolls.
class ListingView : public ui::Widget {
 public:
  ListingView();

  /// Replaces the text and indexes its lines; cursor, selection and scrolling go to the start.
  void SetText(std::string text);
  /// Replaces the text with one whose line starts are known already (offset of
  /// the first byte of every line, the first being 0).
  void SetText(std::string text, std::vector<std::size_t> lineStarts);
  /// Shows the lines of a source; cursor, selection and scrolling go to the start.
  void SetSource(std::shared_ptr<ListingSource> source);
  /// The whole text, lines joined with "\n" (made in full: for tests and small texts).
  [[nodiscard]] std::string GetText() const { return source_->Text(0, source_->End()); }
  [[nodiscard]] std::size_t LineCount() const { return source_->LineCount(); }
  /// The offset after the last character.
  [[nodiscard]] std::size_t TextEnd() const { return source_->End(); }

  /// Looks for `needle` (ASCII letters in either case) from the cursor on,
  /// forwards or backwards, line by line, wrapping around the end. A match
  /// becomes the selection and is scrolled into view. Searching forwards
  /// starts after the selection's start, so repeating finds the next one.
  /// Returns false (nothing moved) when the text has no match.
  bool Find(std::string_view needle, bool forward);

  /// Byte offsets [start, end) of the selection.
  [[nodiscard]] std::pair<std::size_t, std::size_t> GetSelection() const;
  [[nodiscard]] std::string GetSelectedText() const;
  /// Selects bytes [start, end) (snapped to code point starts); the cursor goes to end.
  void Select(std::size_t start, std::size_t end);
  [[nodiscard]] std::size_t GetCursor() const { return cursor_; }

  void SetTextStyle(ui::Style s) { textStyle_ = s; }
  void SetSelectedStyle(ui::Style s) { selectedStyle_ = s; }

  /// The line and the wrapped row inside it shown at the top.
  [[nodiscard]] std::size_t TopLine() const { return top_.line; }
  [[nodiscard]] int TopSubRow() const { return top_.sub; }

  void Draw(ui::Canvas& canvas) override;
  bool OnKey(const ui::KeyEvent& ev, ui::EventContext& ctx) override;
  bool OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) override;

 private:
  /// A screen row of the text: a line and the index of its wrapped row.
  struct RowPos {
    std::size_t line = 0;
    int sub = 0;
    friend auto operator<=>(const RowPos&, const RowPos&) = default;
  };

  void resetPosition();
  void setWidth(int width);
  [[nodiscard]] std::size_t lineStart(std::size_t line) const { return source_->LineStart(line); }
  /// End of the line's text, before its "\n".
  [[nodiscard]] std::size_t lineEnd(std::size_t line) const;
  /// The offset of the character before / after `offset`, across line breaks.
  [[nodiscard]] std::size_t prevOffset(std::size_t offset) const;
  [[nodiscard]] std::size_t nextOffset(std::size_t offset) const;
  /// `offset` moved back to the start of its character, and into its line.
  [[nodiscard]] std::size_t snap(std::size_t offset) const;
  /// Lets go of made lines and wrapped rows between events.
  void trimCaches();
  /// Offsets (relative to the line start) where the line's wrapped rows begin; the first is 0.
  const std::vector<std::uint32_t>& wraps(std::size_t line);
  [[nodiscard]] RowPos lastRow();
  /// Moves by n rows (negative: up); stops at the first or last row. Returns the rows moved.
  long step(RowPos& pos, long n);
  [[nodiscard]] std::size_t rowStart(RowPos pos);
  /// Where the row's text ends: the next row's start, or the line's end.
  [[nodiscard]] std::size_t rowLimit(RowPos pos);
  /// The last place a cursor can take on the row (before a wrapped row's last character's end).
  [[nodiscard]] std::size_t rowEnd(RowPos pos);
  [[nodiscard]] RowPos rowOf(std::size_t offset);
  [[nodiscard]] int columnOf(std::size_t offset);
  [[nodiscard]] std::size_t offsetAt(RowPos pos, int column);
  void moveTo(std::size_t offset, bool extend);
  void scrollToCursor(int height);
  void clampTop(int height);

  std::shared_ptr<ListingSource> source_;
  ui::Style textStyle_;
  ui::Style selectedStyle_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
  int desiredColumn_ = -1;  // column kept when moving up and down
  RowPos top_;
  bool followCursor_ = false;
  bool dragging_ = false;
  int width_ = 0;  // wrap width the cache holds
  std::unordered_map<std::size_t, std::vector<std::uint32_t>> wrapCache_;
};

}  // namespace tolvane
