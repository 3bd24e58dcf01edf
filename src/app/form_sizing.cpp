// Form dialog size rules.
#include "app/form_sizing.hpp"

#include <algorithm>
#include <vector>

#include "ui/text_view.hpp"

namespace tolvane {

namespace {

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

int formModalWidth(const std::string& title, const std::string& message) {
  std::size_t longest = title.size();
  for (const auto& line : splitLines(message)) longest = std::max(longest, line.size());
  return std::clamp(static_cast<int>(longest) + 8, 40, 60);
}

int formMessageRows(const std::string& message, int width) {
  if (message.empty()) return 0;
  // Exactly the rows the dialog's message view makes of it: colour tags taken out,
  // long lines broken at spaces, a word wider than the box cut.
  ui::TextView view;
  view.SetDynamicColors(true);
  view.SetWrap(true);
  view.SetWordWrap(true);
  view.SetText(message);
  view.SetRect(ui::Rect{0, 0, std::max(0, width - 6), 1});
  return view.GetWrappedLineCount();
}

int formModalHeight(int formItems, int messageRows, bool hasTitle, bool hasButtons, int screenRows) {
  int h = formItems + messageRows + (hasTitle ? 2 : 0) + (hasButtons ? 2 : 0) + 4;
  // A long message may take the screen, less a row above and below.
  const int cap = messageRows > 0 ? std::max(20, screenRows - 2) : 20;
  return std::min(h, cap);
}

int formMessageShownRows(int height, int formItems, int messageRows, bool hasTitle, bool hasButtons) {
  const int room = height - formItems - (hasTitle ? 2 : 0) - (hasButtons ? 2 : 0) - 4;
  return std::clamp(room, std::min(messageRows, 1), messageRows);
}

}  // namespace tolvane
