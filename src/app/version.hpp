// The program's name and version, shown by the About box and by --version.
#pragma once

namespace tolvane {

inline constexpr const char* kProgramName = "Tolvane";
inline constexpr const char* kVersion = "0.7 beta";

}  // namespace tolvane
