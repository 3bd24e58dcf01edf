// Size rules of form dialogs: width from the longest text, rows of a wrapped message, height.
#pragma once

#include <string>

namespace tolvane {

/// Outer width when none is given: the longest of the title and the message's lines
/// (bytes, colour tags included) plus 8, bounded to 40..60.
int formModalWidth(const std::string& title, const std::string& message);

/// Rows the message takes at this outer width, wrapped in width - 6 columns as the
/// dialog shows it (at spaces; a longer word is cut). 0 without a message.
int formMessageRows(const std::string& message, int width);

/// Outer height when none is given: form items + message rows + 2 with a title
/// + 2 with buttons + 4, at most 20; with a message, at most the larger of 20 and
/// `screenRows` - 2.
int formModalHeight(int formItems, int messageRows, bool hasTitle, bool hasButtons, int screenRows = 0);

/// The message rows a dialog of outer height `height` shows: all of them when there
/// is room, else what is left beside the title, the form and the buttons (at least
/// one row); the rest is reached by scrolling.
int formMessageShownRows(int height, int formItems, int messageRows, bool hasTitle, bool hasButtons);

}  // namespace tolvane
