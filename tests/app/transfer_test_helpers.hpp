// Steps the transfer tests share: putting panels on places, marking, answering, waiting for a batch.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app_harness.hpp"

namespace tolvane::testing {

/// Makes the slot the active one (with Tab, as a user would).
inline void Activate(AppHarness& h, int slot) {
  if (h.app->currentSlotIdx != slot) h.Key(ui::Key::Tab);
}

inline Panel& SlotPanel(AppHarness& h, int slot) {
  return *h.app->slots[static_cast<std::size_t>(slot)]->GetPanel();
}

/// Enters the directory or image with this ID in the slot's panel with Enter.
inline void Enter(AppHarness& h, int slot, const std::string& id) {
  Activate(h, slot);
  ASSERT_TRUE(SlotPanel(h, slot).SelectByID(id)) << "no row " << id;
  h.Key(ui::Key::Enter);
}

/// Marks the entries with Space in the active panel.
inline void Mark(AppHarness& h, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    ASSERT_TRUE(h.Active().SelectByID(id)) << "no row " << id;
    h.Key(ui::KeyEvent::Char(U' '));
  }
}

/// Presses the focused "Yes" of a question.
inline void Yes(AppHarness& h) { h.Key(ui::Key::Enter); }

/// Moves from "Yes" to "No" and presses it.
inline void No(AppHarness& h) {
  h.Key(ui::Key::Right);
  h.Key(ui::Key::Enter);
}

/// Steps the loop until the progress box of a batch has gone, i.e. the completion step has run.
inline bool WaitBatch(AppHarness& h) {
  // The progress box may be hidden under a dialog the task queued: wait for the runner itself.
  return h.PumpUntil([&] { return !h.app->BatchRunning(); }, std::chrono::seconds(30));
}

}  // namespace tolvane::testing
