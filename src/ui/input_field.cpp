// InputField: one-line editing with a character limit and horizontal scrolling.
#include "ui/input_field.hpp"

#include <algorithm>

#include "ui/theme.hpp"
#include "ui/utf8.hpp"

namespace tolvane::ui {
namespace {

// Byte offset of code point `index` in `s`.
std::size_t ByteOffset(const std::string& s, int index) {
  // Decodes one code point per step from the start, so the cost grows with `index`. An index past
  // the last code point stops at s.size(), and a zero or negative index gives 0. Example: in "aé",
  // where é takes two bytes, index 1 gives 1 and index 2 gives 3.
  std::size_t pos = 0;
  for (int i = 0; i < index && pos < s.size(); ++i) DecodeUtf8(s, pos);
  return pos;
}

}  // namespace

// Copies the colours of the theme that is current at construction; SetFieldTextColor and
// SetFieldBackgroundColor can replace them afterwards.
InputField::InputField() {
  const Theme& t = CurrentTheme();
  labelColor_ = t.secondaryText;
  fieldText_ = t.primaryText;
  fieldBackground_ = t.contrastBackground;
}

// Drops control characters and cuts the text at maxLength_ code points. The acceptance function is
// not consulted. Example: with a limit of 3, "abcd" becomes "abc" and the cursor lands at 3.
InputField& InputField::SetText(std::string text) {
  // Text set by the program follows the same rule as typed text.
  std::string clean;
  int n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t ch = DecodeUtf8(text, pos);
    // Control characters are skipped before the limit check, so they never use up any of the
    // length limit.
    if (IsControl(ch)) continue;
    if (maxLength_ > 0 && n >= maxLength_) break;
    AppendUtf8(clean, ch);
    ++n;
  }
  text_ = std::move(clean);
  cursor_ = n;
  // Fires the changed callback even when the new text equals the old one.
  Changed();
  return *this;
}

void InputField::Changed() {
  if (onChanged_) onChanged_(text_);
}

bool InputField::Insert(char32_t ch) {
  // The limit is counted in code points of the current text. Example: with maxLength_ 5 and five
  // characters present, every insert is refused.
  if (maxLength_ > 0 && static_cast<int>(CodePointCount(text_)) >= maxLength_) return false;
  std::string next = text_;
  next.insert(ByteOffset(text_, cursor_), EncodeUtf8(ch));
  // The acceptance function sees the whole candidate text, so a refusal leaves text_ and cursor_
  // untouched. Changed is left to the caller, so a paste reports only once.
  if (accept_ && !accept_(next, ch)) return false;
  text_ = std::move(next);
  ++cursor_;
  return true;
}

// Always consumes the paste, even when nothing is inserted. Each character goes through Insert, so
// the limit and the acceptance function apply one character at a time, and a refused character
// does not stop the later ones.
bool InputField::OnPaste(const std::string& text, EventContext&) {
  // The line break that ends a copied line is not meant as a space.
  std::string_view body = text;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  bool changed = false;
  for (std::size_t pos = 0; pos < body.size();) {
    char32_t ch = DecodeUtf8(body, pos);
    // Skipping the CR of a CR LF pair lets the LF alone become the space. Example: "a\r\nb"
    // inserts "a b", not "a  b".
    if (ch == U'\r' && pos < body.size() && body[pos] == '\n') continue;  // CR LF is one break
    if (ch == U'\n' || ch == U'\r' || ch == U'\t') ch = U' ';
    if (IsControl(ch)) continue;
    // Insert is called before `|| changed` so that short-circuiting never skips an insert.
    changed = Insert(ch) || changed;
  }
  if (changed) Changed();
  return true;
}

void InputField::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  const Rect in = InnerRect();
  if (in.Empty()) return;
  auto clip = canvas.PushClip(in);
  const int fx = DrawLabel(canvas);
  const int avail = in.x + in.width - fx;
  // With no field width set, the field takes all the cells right of the label. Otherwise it takes
  // the smaller of the set width and the room left.
  const int width = fieldWidth_ > 0 ? std::min(fieldWidth_, avail) : avail;
  if (width <= 0) return;
  const Style st(fieldText_, fieldBackground_);
  canvas.Fill({fx, in.y, width, 1}, U' ', st);
  const int len = static_cast<int>(CodePointCount(text_));
  // The text may have shrunk since the last edit, for example through SetText, so the cursor is
  // brought back into range before scrolling.
  cursor_ = std::clamp(cursor_, 0, len);
  // Keep the cursor inside the field (one cell is kept for it at the end);
  // wide characters take two cells.
  if (cursor_ < scroll_) scroll_ = cursor_;
  auto cellsBefore = [&] {
    const std::size_t a = ByteOffset(text_, scroll_);
    return DisplayWidth(std::string_view(text_).substr(a, ByteOffset(text_, cursor_) - a));
  };
  while (scroll_ < cursor_ && cellsBefore() >= width) ++scroll_;
  if (text_.empty() && !placeholder_.empty()) {
    canvas.Print(fx, in.y, placeholder_, st.WithAttrs(Attr::Dim), width);
  } else {
    const std::size_t from = ByteOffset(text_, scroll_);
    canvas.Print(fx, in.y, std::string_view(text_).substr(from), st, width);
  }
  if (HasFocus()) canvas.ShowCursor(fx + cellsBefore(), in.y);
}

bool InputField::OnKey(const KeyEvent& ev, EventContext&) {
  const int len = static_cast<int>(CodePointCount(text_));
  switch (ev.key) {
    case Key::Enter:
    case Key::Escape:
    case Key::Tab:
    case Key::Backtab:
      // The done callback runs before Finished, so it sees the field as it was when editing ended.
      if (onDone_) onDone_(ev.key);
      Finished(ev.key);
      return true;
    case Key::Left:
      cursor_ = std::max(0, cursor_ - 1);
      return true;
    case Key::Right:
      cursor_ = std::min(len, cursor_ + 1);
      return true;
    case Key::Home:
      cursor_ = 0;
      return true;
    case Key::End:
      cursor_ = len;
      return true;
    case Key::Backspace:
      if (cursor_ > 0) {
        // Erases the byte range of the code point just before the cursor, so a multi-byte
        // character is removed whole.
        const std::size_t a = ByteOffset(text_, cursor_ - 1);
        const std::size_t b = ByteOffset(text_, cursor_);
        text_.erase(a, b - a);
        --cursor_;
        Changed();
      }
      return true;
    case Key::Delete:
      if (cursor_ < len) {
        const std::size_t a = ByteOffset(text_, cursor_);
        const std::size_t b = ByteOffset(text_, cursor_ + 1);
        text_.erase(a, b - a);
        Changed();
      }
      return true;
    case Key::Rune:
      break;
    default:
      return false;
  }
  // Only Key::Rune reaches this point; Ctrl+letter arrives as a lower-case rune with Mod::Ctrl.
  if (ev.IsCtrl('a')) {
    cursor_ = 0;
    return true;
  }
  if (ev.IsCtrl('e')) {
    cursor_ = len;
    return true;
  }
  if (ev.IsCtrl('u')) {
    text_.clear();
    cursor_ = 0;
    Changed();
    return true;
  }
  // Other Ctrl or Alt combinations and control runes are returned unhandled, so an enclosing
  // widget can still act on them.
  if (ev.HasMod(Mod::Ctrl) || ev.HasMod(Mod::Alt) || IsControl(ev.rune)) return false;
  if (Insert(ev.rune)) Changed();
  return true;
}

bool InputField::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (!InRect(ev.x, ev.y)) return false;
  if (ev.action == MouseAction::LeftDown || ev.action == MouseAction::LeftClick) {
    ctx.SetFocus(Self());
    const Rect in = InnerRect();
    const int labelW = labelWidth_ > 0 ? labelWidth_ : DisplayWidth(StripTags(label_));
    // `rel` counts cells from the start of the text area. Example: inner x 2, label width 6 and a
    // click at column 10 give rel 2, so the cursor goes to scroll_ + 2, capped at the text length.
    // A click on the label only takes the focus.
    const int rel = ev.x - in.x - labelW;
    if (rel >= 0) cursor_ = std::min(static_cast<int>(CodePointCount(text_)), scroll_ + rel);
    return true;
  }
  return false;
}

}  // namespace tolvane::ui
