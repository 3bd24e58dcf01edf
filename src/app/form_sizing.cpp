// Form dialog size rules.
#include "app/form_sizing.hpp"

#include <algorithm>
#include <vector>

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
  int rows = 0;
  const int usable = width - 6;
  for (const auto& line : splitLines(message)) {
    const int len = static_cast<int>(line.size());
    if (width <= 6 || len <= usable) {
      rows += 1;
    } else {
      rows += len / usable + 1;
    }
  }
  return rows;
}

int formModalHeight(int formItems, int messageRows, bool hasTitle, bool hasButtons) {
  int h = formItems + messageRows + (hasTitle ? 2 : 0) + (hasButtons ? 2 : 0) + 4;
  return std::min(h, 20);
}

}  // namespace tolvane
