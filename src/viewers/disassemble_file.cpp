// Disassemble-to-file action.
#include "viewers/disassemble_file.hpp"

namespace tolvane {

// Not available yet: the disassembler front end is written separately; the
// File menu already calls this so that only the body needs filling in.
void ActionDisassembleFile(App&) {}

}  // namespace tolvane
