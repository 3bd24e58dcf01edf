// Reading the command line.
#include "app/command_line.hpp"

#include <fmt/format.h>

#include "app/version.hpp"

namespace tolvane {

std::string UsageText() {
  return "Usage: tolvane [OPTION] [LEFT [RIGHT]]\n"
         "Two-panel file manager for ZX Spectrum files.\n"
         "\n"
         "LEFT and RIGHT are folders or container files (TRD, SCL, TAP, TZX, SNA, Z80,\n"
         "DSK, ZIP) the left and right panels open on; the current folder by default.\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "  -V, --version  print the version and exit\n";
}

// Arguments are read left to right, and the first "--" ends option parsing. A lone "-" is taken as
// a path, because an option needs at least two characters. Help and version return at once, drop
// the paths already gathered and ignore later arguments. For example, ["a", "-V", "x"] gives the
// version text, status 0 and no paths.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine out;
  // Every failure ends the same way: status kUsageExitStatus, one message with a hint to run
  // --help, no paths, and a copy of the result so far.
  auto fail = [&out](std::string message) {
    out.ExitStatus = kUsageExitStatus;
    out.Errors = fmt::format("tolvane: {}\nTry 'tolvane --help' for more information.\n", message);
    out.Paths.clear();
    return out;
  };
  bool options = true;
  for (const auto& a : args) {
    if (options && a == "--") {
      options = false;
      continue;
    }
    if (options && a.size() > 1 && a[0] == '-') {
      if (a == "-h" || a == "--help") {
        out.Paths.clear();
        out.ExitStatus = 0;
        out.Output = UsageText();
        return out;
      }
      if (a == "-V" || a == "--version") {
        out.Paths.clear();
        out.ExitStatus = 0;
        out.Output = fmt::format("tolvane {}\n", kVersion);
        return out;
      }
      return fail(fmt::format("unknown option: {}", a));
    }
    // At most two paths are kept, even after "--". For example, ["a", "b", "c"] fails with "too
    // many arguments: c".
    if (out.Paths.size() == 2) return fail(fmt::format("too many arguments: {}", a));
    out.Paths.push_back(a);
  }
  return out;
}

}  // namespace tolvane
