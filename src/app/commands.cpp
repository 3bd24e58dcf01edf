// Global key and F-key bar commands.
#include "app/commands.hpp"

#include "app/app.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "app/transfer_actions.hpp"
#include "ui/tags.hpp"
#include "viewers/viewers.hpp"

namespace tolvane {

namespace {

using ui::Key;
using ui::Mod;

void nextPanel(App& app, Mod) {
  // Flips between slot 0 and slot 1, so Tab alternates between the two panels.
  app.currentSlotIdx = (app.currentSlotIdx + 1) % 2;
  app.FocusActivePanel();
}

void help(App& app, Mod) { app.ShowHelp(); }

// The drive menu opens one cell right of the table's left edge, on its top row.
void driveMenu(App& app, int slotIdx) {
  // Slot 0 is the left panel and slot 1 the right one, matching driveLeft and driveRight below.
  auto& slot = app.slots[static_cast<std::size_t>(slotIdx)];
  auto table = slot->GetPanel()->GetTable()->GetRect();
  app.ShowDriveMenu(slot.get(), table.x + 1, table.y);
}

void driveLeft(App& app, Mod) { driveMenu(app, 0); }
void driveRight(App& app, Mod) { driveMenu(app, 1); }

ItemPtr firstSelected(App& app) {
  // With no selection the result is nullptr, so view and edit then do nothing.
  auto items = app.ActivePanel()->GetSelectedItems();
  return items.empty() ? nullptr : items.front();
}

void view(App& app, Mod) {
  if (auto item = firstSelected(app)) ShowTextViewer(app, item);
}

void edit(App& app, Mod) {
  if (auto item = firstSelected(app)) ShowHexEditor(app, item);
}

void copy(App& app, Mod) {
  auto src = app.ActivePanel();
  auto dst = app.InactivePanel();
  auto items = src->GetSelectedItems();
  // With nothing selected, no copy question appears at all.
  if (items.empty()) return;
  ActionCopy(app, *src, *dst, items, false);
}

void moveOrRename(App& app, Mod mods) {
  // Shift+F6 renames, and plain F6 moves. F16 from a Continued-style terminal also lands here once
  // normalizeFunctionKey has added Shift.
  if ((mods & Mod::Shift) == Mod::Shift) {
    ActionRename(app, *app.ActivePanel());
  } else {
    ActionMove(app, *app.ActivePanel(), *app.InactivePanel());
  }
}

void mkdir(App& app, Mod) { app.ActionMkDir(*app.ActivePanel()); }

void reload(App& app, Mod) { app.ActivePanel()->Relist(RelistMode::WithBox); }

void swapPanels(App& app, Mod) { app.SwapPanels(); }

void otherToThisFolder(App& app, Mod) {
  auto here = app.ActivePanel();
  // The other slot is (currentSlotIdx + 1) % 2. It is sent to a location equal to the active
  // panel's source.
  app.ShowLocation(app.slots[static_cast<std::size_t>((app.currentSlotIdx + 1) % 2)].get(),
                   app.SameLocation(here->GetSource()));
}
void remove(App& app, Mod) { app.ActivePanel()->Delete(app); }
void quit(App& app, Mod) { app.Quit(); }

}  // namespace

const std::vector<GlobalCommand>& GlobalCommands() {
  // Built once on first use. Lookup takes the first match in this order, and anyMods=true lets
  // held modifiers through to run. That is how Shift+F6 reaches moveOrRename and Shift+Tab still
  // switches panels. F1 alone needs no modifiers, which leaves Alt+F1 for driveLeft.
  static const std::vector<GlobalCommand> table = {
      {Key::Tab, true, Mod::None, nullptr, nextPanel},
      {ui::FKey(1), false, Mod::None, "F1 Help", help},
      {ui::FKey(1), false, Mod::Alt, nullptr, driveLeft},
      {ui::FKey(2), false, Mod::Alt, nullptr, driveRight},
      {ui::FKey(3), true, Mod::None, "F3 View", view},
      {ui::FKey(4), true, Mod::None, "F4 Edit", edit},
      {ui::FKey(5), true, Mod::None, "F5 Copy", copy},
      {ui::FKey(6), true, Mod::None, "F6 Move/Rename", moveOrRename},
      {ui::FKey(7), true, Mod::None, "F7 MkDir", mkdir},
      {ui::FKey(8), true, Mod::None, "F8 Delete", remove},
      {ui::FKey(10), true, Mod::None, "F10 Quit", quit},
      {Key::Rune, false, Mod::Ctrl, nullptr, reload, U'r'},
      {Key::Rune, false, Mod::Ctrl, nullptr, swapPanels, U'u'},
      {Key::Rune, false, Mod::Alt, nullptr, otherToThisFolder, U'i'},
  };
  return table;
}

ui::KeyEvent normalizeFunctionKey(const ui::KeyEvent& ev, ui::FunctionKeyStyle style) {
  const int n = ui::FKeyNumber(ev.key);
  // Only the Continued style and F13..F24 are changed. For example, F16 becomes F6 with Shift
  // added to the modifiers already held. Every other event is returned unchanged.
  if (style != ui::FunctionKeyStyle::Continued || n < 13 || n > 24) return ev;
  ui::KeyEvent out = ev;
  out.key = ui::FKey(n - 10);
  out.mods = ev.mods | Mod::Shift;
  return out;
}

const GlobalCommand* findGlobalCommand(const ui::KeyEvent& ev) {
  for (const auto& c : GlobalCommands()) {
    // The character is compared only for Key::Rune entries. A rune command therefore needs both
    // the same key code and the same character.
    if (ev.key != c.key || (c.key == Key::Rune && ev.rune != c.rune)) continue;
    // Otherwise the modifiers must match exactly, so Ctrl+Alt+r finds nothing. The result is
    // nullptr when no entry matches.
    if (c.anyMods || ev.mods == c.mods) return &c;
  }
  return nullptr;
}

}  // namespace tolvane
