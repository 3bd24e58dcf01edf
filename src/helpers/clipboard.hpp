// Handing text to the desktop clipboard through an external clipboard command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tolvane {

/// The clipboard command to run: the program's full path and its argv.
struct ClipboardCommand {
  std::string path;
  std::vector<std::string> argv;
};

/// The first of "wl-copy", "xclip -selection clipboard" and "xsel --clipboard
/// --input" found as an executable file in the directories of `searchPath`
/// (a PATH-style list). Empty and relative entries are skipped.
std::optional<ClipboardCommand> FindClipboardCommand(std::string_view searchPath);

/// Writes the text into the standard input of the command and waits for it;
/// the command's own output goes to /dev/null so it cannot disturb the screen.
/// A non-zero exit status is an error.
Status RunClipboardCommand(const ClipboardCommand& command, std::string_view text);

/// Hands the text to the first clipboard command found on PATH. Without any,
/// nothing happens and the result is success. No shell is involved.
Status WriteToClipboard(std::string_view text);

}  // namespace tolvane
