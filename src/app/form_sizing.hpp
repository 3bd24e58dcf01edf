// Size rules of form dialogs: width from the longest text, rows of a wrapped message, height.
#pragma once

#include <string>

namespace tolvane {

/// Outer width when none is given: the longest of the title and the message's lines
/// (bytes, colour tags included) plus 8, bounded to 40..60.
int formModalWidth(const std::string& title, const std::string& message);

/// Rows the message takes at this outer width: per line, 1 when it fits in width - 6
/// (or the width is 6 or less), else length / (width - 6) + 1. 0 without a message.
int formMessageRows(const std::string& message, int width);

/// Outer height when none is given: form items + message rows + 2 with a title
/// + 2 with buttons + 4, at most 20.
int formModalHeight(int formItems, int messageRows, bool hasTitle, bool hasButtons);

}  // namespace tolvane
