// The File menu's "Disassemble..." action: a Z80 listing of the current item into the other panel.
#pragma once

#include <cstddef>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

class App;

/// The largest block disassembled to a file (64 KiB).
inline constexpr std::size_t kMaxDisasmSize = 65536;

/// Disassembles the active panel's current item and stores the listing in the other panel.
void ActionDisassembleFile(App& app);

/// "#%04x" of the ZX start address for code, "#0000" for BASIC programs and host files.
std::string ProposedDisasmAddress(const ItemMetadata& md);

/// The ZX name without spaces and NULs (or the host base name, or "output"), plus ".asm".
std::string ProposedDisasmName(const ItemMetadata& md);

}  // namespace tolvane
