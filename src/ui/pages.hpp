// Pages: a stack of named pages drawn bottom to top; the top visible page gets the mouse first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/widget.hpp"

namespace tolvane::ui {

/// A named stack of pages. Pages added later lie on top. Each page has a
/// "resize" flag (it fills the Pages rectangle; otherwise it keeps the
/// rectangle its owner set) and a "visible" flag.
///
/// Focus: when a page is removed or hidden while it holds the focus, the
/// focus moves to the top visible page that remains (which may pass it on,
/// see Widget::Focus). Pages needs the application for that: it learns it
/// when it is set as root (Application::SetRoot) or first receives the focus.
class Pages : public Widget {
 public:
  Pages() = default;

  /// Adds a page on top (replacing a page of the same name). When Pages has
  /// the focus and the page is visible, the new page takes the focus.
  Pages& AddPage(const std::string& name, std::shared_ptr<Widget> item, bool resize, bool visible);
  /// Removes a page; nothing happens when there is none of that name.
  Pages& RemovePage(const std::string& name);
  [[nodiscard]] bool HasPage(const std::string& name) const;
  [[nodiscard]] int GetPageCount() const { return static_cast<int>(pages_.size()); }
  [[nodiscard]] std::shared_ptr<Widget> GetPage(const std::string& name) const;
  /// Name and widget of the top visible page ("" and null when none).
  [[nodiscard]] std::string GetFrontPageName() const;
  [[nodiscard]] std::shared_ptr<Widget> GetFrontPage() const;
  /// Names from bottom to top.
  [[nodiscard]] std::vector<std::string> GetPageNames() const;
  Pages& ShowPage(const std::string& name);
  Pages& HidePage(const std::string& name);
  /// Shows only this page (others hidden) and focuses it.
  Pages& SwitchToPage(const std::string& name);
  Pages& SendToFront(const std::string& name);
  Pages& SendToBack(const std::string& name);
  /// Called after pages are added, removed, shown or hidden.
  void SetChangedFunc(std::function<void()> f) { changed_ = std::move(f); }

  /// The application used to move the focus when pages go away.
  void SetContext(EventContext* ctx) { ctx_ = ctx; }

  void Draw(Canvas& canvas) override;
  void SetRect(Rect r) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;
  void Focus(EventContext& ctx) override;
  [[nodiscard]] bool HasFocus() const override;

 private:
  struct Page {
    std::string name;
    std::shared_ptr<Widget> item;
    bool resize;
    bool visible;
  };
  void FocusFront();
  void Changed();

  std::vector<Page> pages_;
  EventContext* ctx_ = nullptr;
  std::function<void()> changed_;
};

}  // namespace tolvane::ui
