// The File menu's "Disassemble..." action: a Z80 listing of the current item into the other panel.
#pragma once

namespace tolvane {

class App;

/// Disassembles the active panel's current item and stores the listing in the other panel.
void ActionDisassembleFile(App& app);

}  // namespace tolvane
