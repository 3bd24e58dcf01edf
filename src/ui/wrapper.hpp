// Wrapper: a widget that forwards everything to one inner widget; derive and override one thing.
#pragma once

#include <memory>

#include "ui/widget.hpp"

namespace tolvane::ui {

/// Forwards drawing, rectangle, keys, mouse, focus, blur and the focus query
/// to `inner`. Its own frame is not drawn. Derive and override one member:
///   class MouseBlocker : public Wrapper { bool OnMouse(...) override {...} };
class Wrapper : public Widget {
 public:
  explicit Wrapper(std::shared_ptr<Widget> inner) : inner_(std::move(inner)) {}

  void Draw(Canvas& canvas) override { inner_->Draw(canvas); }
  void SetRect(Rect r) override {
    Widget::SetRect(r);
    inner_->SetRect(r);
  }
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override { return inner_->DispatchKey(ev, ctx); }
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override { return inner_->DispatchMouse(ev, ctx); }
  void Focus(EventContext& ctx) override { ctx.SetFocus(inner_); }
  void Blur() override { inner_->Blur(); }
  [[nodiscard]] bool HasFocus() const override { return inner_->HasFocus(); }
  [[nodiscard]] bool Focusable() const override { return inner_->Focusable(); }

  [[nodiscard]] const std::shared_ptr<Widget>& Inner() const { return inner_; }

 private:
  std::shared_ptr<Widget> inner_;
};

}  // namespace tolvane::ui
