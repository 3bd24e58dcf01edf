// The one table from key to command, shared by the global key handler and the F-key bar.
#pragma once

#include <optional>
#include <vector>

#include "ui/key_event.hpp"
#include "ui/terminal.hpp"

namespace tolvane {

class App;

/// One global command. A key matches when its code is `key` (and, for Key::Rune,
/// its character is `rune`) and either any modifiers are allowed or they are exactly `mods`.
struct GlobalCommand {
  ui::Key key;
  bool anyMods;
  ui::Mod mods;
  const char* label;                    ///< F-key bar button, nullptr for none
  void (*run)(App& app, ui::Mod mods);  ///< mods: held with the key or the click
  char32_t rune = 0;                    ///< the character of a Key::Rune command
};

/// Global commands in F-key bar order.
const std::vector<GlobalCommand>& GlobalCommands();

/// Terminals of the rxvt kind send F13..F24 for Shift+F3..Shift+F14; turn those into
/// the plain key with Shift, so F16 is Shift+F6 there and nowhere else.
ui::KeyEvent normalizeFunctionKey(const ui::KeyEvent& ev, ui::FunctionKeyStyle style);

/// The command a key triggers, if any (after normalizeFunctionKey).
const GlobalCommand* findGlobalCommand(const ui::KeyEvent& ev);

}  // namespace tolvane
