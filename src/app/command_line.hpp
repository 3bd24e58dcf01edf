// The command line: `tolvane [LEFT [RIGHT]]`, --help and --version.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvane {

/// What the command line asks for. When `ExitStatus` is set the program prints
/// `Output` (to stdout) or `Errors` (to stderr) and ends with that status
/// without touching the screen; otherwise it starts on `Paths` (zero to two).
struct CommandLine {
  std::vector<std::string> Paths;
  std::optional<int> ExitStatus;
  std::string Output;
  std::string Errors;
};

/// Reads the arguments (argv without the program name). Options come before
/// "--"; after it every argument is a path.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The --help text.
std::string UsageText();

/// Status for a bad option, a missing path or too many arguments.
inline constexpr int kUsageExitStatus = 2;

}  // namespace tolvane
