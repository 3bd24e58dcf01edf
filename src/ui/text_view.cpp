// TextView: tag parsing, line splitting, word wrapping (cached per width) and scrolling.
#include "ui/text_view.hpp"

#include <algorithm>

#include "ui/theme.hpp"
#include "ui/utf8.hpp"

namespace tolvane::ui {
namespace {

struct Glyph {
  char32_t ch;
  Style style;
};

// Regroups glyphs [from, to) into runs, starting a new run whenever the style changes.
std::vector<StyledRun> ToRuns(const std::vector<Glyph>& glyphs, std::size_t from, std::size_t to) {
  std::vector<StyledRun> runs;
  for (std::size_t i = from; i < to; ++i) {
    if (runs.empty() || !(runs.back().style == glyphs[i].style)) runs.push_back({"", glyphs[i].style});
    AppendUtf8(runs.back().text, glyphs[i].ch);
  }
  return runs;
}

}  // namespace

TextView::TextView() {
  textColor_ = CurrentTheme().primaryText;
  SetFocusable(false);
}

// Every setter that changes the rows sets dirty_, so the next Reflow rebuilds rows_.
TextView& TextView::SetText(std::string text) {
  text_ = std::move(text);
  dirty_ = true;
  return *this;
}

TextView& TextView::SetDynamicColors(bool on) {
  dynamicColors_ = on;
  dirty_ = true;
  return *this;
}

TextView& TextView::SetWrap(bool on) {
  wrap_ = on;
  dirty_ = true;
  return *this;
}

TextView& TextView::SetWordWrap(bool on) {
  wordWrap_ = on;
  dirty_ = true;
  return *this;
}

TextView& TextView::SetTextColor(Color c) {
  textColor_ = c;
  dirty_ = true;
  return *this;
}

// A default background leaves the widget's background as it is.
TextView& TextView::SetTextStyle(Style s) {
  textColor_ = s.fg;
  textAttrs_ = s.attrs;
  if (!s.bg.IsDefault()) SetBackgroundColor(s.bg);
  dirty_ = true;
  return *this;
}

// Only the lower bound is enforced here; Draw clamps the upper one. Scrolling by hand cancels
// ScrollToEnd.
TextView& TextView::ScrollTo(int row) {
  top_ = std::max(0, row);
  toEnd_ = false;
  return *this;
}

// Sticky: each Draw pins the view to the last page until ScrollTo is called, so text appended
// later stays visible.
TextView& TextView::ScrollToEnd() {
  toEnd_ = true;
  return *this;
}

int TextView::GetWrappedLineCount() {
  Reflow(InnerRect().width);
  return static_cast<int>(rows_.size());
}

void TextView::Reflow(int width) {
  if (!dirty_ && width == cachedWidth_) return;
  dirty_ = false;
  cachedWidth_ = width;
  rows_.clear();
  const Style base(textColor_, GetBackgroundColor(), textAttrs_);
  const std::vector<StyledRun> runs =
      dynamicColors_ ? ParseTags(text_, base) : std::vector<StyledRun>{{text_, base}};
  std::vector<Glyph> line;
  auto emitLine = [&] {
    if (!wrap_ && width > 0) {
      // Unwrapped text that does not fit is cut visibly, never inside a number.
      std::string plain;
      for (const auto& g : line) AppendUtf8(plain, g.ch);
      if (DisplayWidth(plain) > width) {
        const std::string fitted = FitText(plain, width);
        // The ellipsis takes the style of the last kept glyph, or of the first glyph when none are
        // kept.
        const std::size_t keep = CodePointCount(fitted) - 1;  // less the "…"
        const Style st = keep > 0 ? line[keep - 1].style : (line.empty() ? base : line[0].style);
        line.resize(keep);
        line.push_back({U'…', st});
      }
    }
    // Width is compared in glyphs (code points), not in cells.
    if (!wrap_ || width <= 0 || static_cast<int>(line.size()) <= width) {
      rows_.push_back(ToRuns(line, 0, line.size()));
      line.clear();
      return;
    }
    std::size_t start = 0;
    while (start < line.size()) {
      std::size_t end = std::min(line.size(), start + static_cast<std::size_t>(width));
      const bool broken = end < line.size();
      if (broken && wordWrap_) {
        // Break at the last space that fits; a word wider than the view is cut.
        std::size_t k = end;
        while (k > start && line[k - 1].ch != U' ' && line[k].ch != U' ') --k;
        if (k > start) end = k;
      }
      const std::size_t next = end;
      if (broken && wordWrap_) {
        while (end > start + 1 && line[end - 1].ch == U' ') --end;
      }
      rows_.push_back(ToRuns(line, start, end));
      start = next;
      if (broken && wordWrap_) {
        while (start < line.size() && line[start].ch == U' ') ++start;
      }
    }
    line.clear();
  };
  for (const auto& r : runs) {
    for (std::size_t pos = 0; pos < r.text.size();) {
      const char32_t ch = DecodeUtf8(r.text, pos);
      if (ch == U'\n') {
        emitLine();
      } else {
        line.push_back({ch, r.style});
      }
    }
  }
  // The final line is always emitted, so empty text gives one empty row and a trailing "\n" adds
  // an empty row.
  emitLine();
}

void TextView::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  const Rect in = InnerRect();
  if (in.Empty()) return;
  Reflow(in.width);
  auto clip = canvas.PushClip(in);
  const int count = static_cast<int>(rows_.size());
  if (toEnd_) top_ = std::max(0, count - in.height);
  top_ = std::clamp(top_, 0, std::max(0, count - in.height));
  for (int i = 0; i < in.height && top_ + i < count; ++i) {
    canvas.PrintAligned(in.x, in.y + i, in.width, rows_[top_ + i], align_);
  }
}

bool TextView::OnKey(const KeyEvent& ev, EventContext&) {
  const int page = std::max(1, InnerRect().height);
  // Besides the arrows, j/k, g and G scroll in vi style.
  if (ev.Is(Key::Up) || ev.IsChar(U'k')) {
    ScrollTo(top_ - 1);
  } else if (ev.Is(Key::Down) || ev.IsChar(U'j')) {
    ScrollTo(top_ + 1);
  } else if (ev.Is(Key::PgUp)) {
    ScrollTo(top_ - page);
  } else if (ev.Is(Key::PgDn)) {
    ScrollTo(top_ + page);
  } else if (ev.Is(Key::Home) || ev.IsChar(U'g')) {
    ScrollTo(0);
  } else if (ev.Is(Key::End) || ev.IsChar(U'G')) {
    ScrollToEnd();
  } else {
    return false;
  }
  return true;
}

bool TextView::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (!InRect(ev.x, ev.y)) return false;
  if (ev.action == MouseAction::WheelUp) {
    ScrollTo(top_ - 1);
    return true;
  }
  if (ev.action == MouseAction::WheelDown) {
    ScrollTo(top_ + 1);
    return true;
  }
  // Other mouse events go to the Widget default handling.
  return Widget::OnMouse(ev, ctx);
}

}  // namespace tolvane::ui
