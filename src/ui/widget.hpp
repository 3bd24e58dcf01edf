// Widget: the base of every widget: rectangle, frame (background, border, title), input and focus.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/canvas.hpp"
#include "ui/event_context.hpp"
#include "ui/key_event.hpp"
#include "ui/mouse_event.hpp"

namespace tolvane::ui {

/// Base of all widgets; a plain Widget draws only its frame. Widgets live in
/// std::shared_ptr (make them with std::make_shared) and are used on the UI
/// thread only.
///
/// Frame: optional background, single-line border and a title (colour tags
/// allowed) in the top border. InnerRect is what remains inside the border
/// and padding.
///
/// Input: keys travel from the root down the chain of widgets that have the
/// focus; at each widget DispatchKey first runs the widget's own input
/// capture (which may replace or swallow the key) and then OnKey. Containers
/// pass keys to the child that has the focus. Mouse events go to the widget
/// under the pointer the same way (DispatchMouse, OnMouse).
///
/// To wrap a widget, derive from Wrapper (wrapper.hpp), which forwards
/// everything, and override the one thing to change.
class Widget : public std::enable_shared_from_this<Widget> {
 public:
  /// Returns the key to pass on (possibly another one) or nullopt to swallow it.
  using KeyCapture = std::function<std::optional<KeyEvent>(const KeyEvent&)>;
  /// Returns the event to pass on or nullopt to swallow it (it counts as consumed).
  using MouseCapture = std::function<std::optional<MouseEvent>(const MouseEvent&)>;

  Widget();
  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // --- geometry and drawing ---
  /// Draws the widget inside GetRect(). The base draws the frame only.
  virtual void Draw(Canvas& canvas);
  virtual void SetRect(Rect r) { rect_ = r; }
  [[nodiscard]] Rect GetRect() const { return rect_; }
  /// The area inside border and padding.
  [[nodiscard]] Rect InnerRect() const;
  [[nodiscard]] bool InRect(int x, int y) const { return rect_.Contains(x, y); }

  // --- frame ---
  Widget& SetBorder(bool on) {
    border_ = on;
    return *this;
  }
  [[nodiscard]] bool HasBorder() const { return border_; }
  Widget& SetBorderColor(Color c) {
    borderStyle_.fg = c;
    return *this;
  }
  [[nodiscard]] Color GetBorderColor() const { return borderStyle_.fg; }
  Widget& SetBorderAttrs(Attr a) {
    borderStyle_.attrs = a;
    return *this;
  }
  /// Title in the top border; colour tags allowed, drawn in the title colour.
  Widget& SetTitle(std::string title) {
    title_ = std::move(title);
    return *this;
  }
  [[nodiscard]] const std::string& GetTitle() const { return title_; }
  Widget& SetTitleColor(Color c) {
    titleColor_ = c;
    return *this;
  }
  [[nodiscard]] Color GetTitleColor() const { return titleColor_; }
  Widget& SetTitleAlign(Align a) {
    titleAlign_ = a;
    return *this;
  }
  /// Background filled before drawing; Color::Default leaves cells as they are
  /// (the widget below shows through).
  Widget& SetBackgroundColor(Color c) {
    background_ = c;
    return *this;
  }
  [[nodiscard]] Color GetBackgroundColor() const { return background_; }
  Widget& SetPadding(int top, int bottom, int left, int right);

  // --- input ---
  /// Runs this widget's input capture, then OnKey. True when consumed.
  bool DispatchKey(const KeyEvent& ev, EventContext& ctx);
  /// Runs this widget's mouse capture, then OnMouse. True when consumed.
  bool DispatchMouse(const MouseEvent& ev, EventContext& ctx);
  void SetInputCapture(KeyCapture f) { keyCapture_ = std::move(f); }
  [[nodiscard]] const KeyCapture& GetInputCapture() const { return keyCapture_; }
  void SetMouseCapture(MouseCapture f) { mouseCapture_ = std::move(f); }

  /// Handles a key that reached this widget. Default: not consumed.
  virtual bool OnKey(const KeyEvent& ev, EventContext& ctx);
  /// Handles a mouse event. Default: a LeftDown inside the rectangle of a
  /// focusable widget focuses it and is consumed; everything else is not.
  virtual bool OnMouse(const MouseEvent& ev, EventContext& ctx);
  /// Takes pasted text (sent to the focused widget only). Default: ignored,
  /// so a paste never acts as keys anywhere but in a text field.
  virtual bool OnPaste(const std::string& text, EventContext& ctx);

  // --- focus ---
  /// Called by EventContext::SetFocus. The default takes the focus; containers
  /// override it to pass the focus on with ctx.SetFocus(child).
  virtual void Focus(EventContext& ctx);
  /// Called when the focus leaves this widget.
  virtual void Blur();
  /// True when this widget or, for containers, a child has the focus.
  [[nodiscard]] virtual bool HasFocus() const { return focused_; }
  /// Whether clicks may focus it. True by default; Box spacers say false.
  [[nodiscard]] virtual bool Focusable() const { return focusable_; }
  Widget& SetFocusable(bool on) {
    focusable_ = on;
    return *this;
  }
  /// Callbacks run after the widget took or lost the focus.
  void SetFocusFunc(std::function<void()> f) { onFocus_ = std::move(f); }
  void SetBlurFunc(std::function<void()> f) { onBlur_ = std::move(f); }

  /// This widget as a shared pointer (it must be owned by one).
  std::shared_ptr<Widget> Self() { return shared_from_this(); }

 protected:
  /// Fills the background and draws border and title; subclasses call it first.
  void DrawFrame(Canvas& canvas);

 private:
  Rect rect_;
  bool border_ = false;
  Style borderStyle_;
  std::string title_;
  Color titleColor_;
  Align titleAlign_ = Align::Center;
  Color background_;
  int padTop_ = 0, padBottom_ = 0, padLeft_ = 0, padRight_ = 0;
  bool focused_ = false;
  bool focusable_ = true;
  KeyCapture keyCapture_;
  MouseCapture mouseCapture_;
  std::function<void()> onFocus_;
  std::function<void()> onBlur_;
};

}  // namespace tolvane::ui
