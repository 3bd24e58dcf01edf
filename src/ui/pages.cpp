// Pages: named page stack with focus hand-back when a page goes away.
#include "ui/pages.hpp"

#include <algorithm>

namespace tolvane::ui {

Pages& Pages::AddPage(const std::string& name, std::shared_ptr<Widget> item, bool resize, bool visible) {
  // The focus is read before the erase, because the page being replaced may be the one holding it.
  const bool hadFocus = HasFocus();
  // A replaced page is removed and the new one is pushed on top, so replacing a page also raises
  // it.
  std::erase_if(pages_, [&](const Page& p) { return p.name == name; });
  pages_.push_back({name, std::move(item), resize, visible});
  if (resize) pages_.back().item->SetRect(GetRect());
  Changed();
  if (hadFocus && visible) FocusFront();
  return *this;
}

Pages& Pages::RemovePage(const std::string& name) {
  const auto it = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.name == name; });
  if (it == pages_.end()) return *this;
  // Focus is read before the erase, while the page still exists.
  const bool hadFocus = it->item->HasFocus();
  pages_.erase(it);
  Changed();
  if (hadFocus) FocusFront();
  return *this;
}

bool Pages::HasPage(const std::string& name) const {
  return std::any_of(pages_.begin(), pages_.end(), [&](const Page& p) { return p.name == name; });
}

std::shared_ptr<Widget> Pages::GetPage(const std::string& name) const {
  for (const auto& p : pages_) {
    if (p.name == name) return p.item;
  }
  return nullptr;
}

std::string Pages::GetFrontPageName() const {
  // The top page is the last visible one in the vector.
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    if (it->visible) return it->name;
  }
  return "";
}

std::shared_ptr<Widget> Pages::GetFrontPage() const {
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    if (it->visible) return it->item;
  }
  return nullptr;
}

std::vector<std::string> Pages::GetPageNames() const {
  std::vector<std::string> names;
  for (const auto& p : pages_) names.push_back(p.name);
  return names;
}

Pages& Pages::ShowPage(const std::string& name) {
  for (auto& p : pages_) {
    if (p.name == name) p.visible = true;
  }
  // Changed runs even when no page has that name.
  Changed();
  if (HasFocus()) FocusFront();
  return *this;
}

Pages& Pages::HidePage(const std::string& name) {
  bool hadFocus = false;
  for (auto& p : pages_) {
    if (p.name == name) {
      hadFocus = hadFocus || p.item->HasFocus();
      p.visible = false;
    }
  }
  Changed();
  if (hadFocus) FocusFront();
  return *this;
}

Pages& Pages::SwitchToPage(const std::string& name) {
  for (auto& p : pages_) p.visible = p.name == name;
  Changed();
  // Unlike ShowPage, this moves the focus even when Pages did not hold it. It still needs an event
  // context to do so.
  FocusFront();
  return *this;
}

Pages& Pages::SendToFront(const std::string& name) {
  const auto it = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.name == name; });
  // Moves the page to the end, which is the top, and keeps the others in order. Example: [a, b, c]
  // with a sent to the front gives [b, c, a].
  if (it != pages_.end()) std::rotate(it, it + 1, pages_.end());
  Changed();
  if (HasFocus()) FocusFront();
  return *this;
}

Pages& Pages::SendToBack(const std::string& name) {
  const auto it = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.name == name; });
  // Example: [a, b, c] with c sent to the back gives [c, a, b].
  if (it != pages_.end()) std::rotate(pages_.begin(), it, it + 1);
  Changed();
  if (HasFocus()) FocusFront();
  return *this;
}

void Pages::FocusFront() {
  // ctx_ stays null until SetContext, Focus, OnKey or OnMouse supplies one. Until then, focus
  // hand-back does nothing.
  if (!ctx_) return;
  if (auto front = GetFrontPage()) ctx_->SetFocus(front);
}

void Pages::Changed() {
  if (changed_) changed_();
}

void Pages::SetRect(Rect r) {
  Widget::SetRect(r);
  for (auto& p : pages_) {
    if (p.resize) p.item->SetRect(r);
  }
}

void Pages::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  // Draws from bottom to top, so later pages paint over earlier ones. Resizing pages get the
  // current rectangle again before each draw.
  for (auto& p : pages_) {
    if (!p.visible) continue;
    if (p.resize) p.item->SetRect(GetRect());
    p.item->Draw(canvas);
  }
}

bool Pages::OnKey(const KeyEvent& ev, EventContext& ctx) {
  ctx_ = &ctx;
  // Searches from the top for the page holding the focus, without checking whether it is visible.
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    if (it->item->HasFocus()) return it->item->DispatchKey(ev, ctx);
  }
  return false;
}

bool Pages::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  ctx_ = &ctx;
  // A handler may remove pages; work on a copy of the stack.
  const auto pages = pages_;
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    if (!it->visible) continue;
    // Hidden pages are skipped, and the first page that handles the event stops the search.
    if (it->item->DispatchMouse(ev, ctx)) return true;
  }
  return false;
}

void Pages::Focus(EventContext& ctx) {
  ctx_ = &ctx;
  // Hands the focus to the top visible page; only with no visible page does Pages take it itself.
  if (auto front = GetFrontPage()) {
    ctx.SetFocus(front);
    return;
  }
  Widget::Focus(ctx);
}

bool Pages::HasFocus() const {
  if (Widget::HasFocus()) return true;
  // Also true when any page holds the focus, hidden pages included.
  return std::any_of(pages_.begin(), pages_.end(), [](const Page& p) { return p.item->HasFocus(); });
}

}  // namespace tolvane::ui
