// InputDecoder: raw terminal bytes to key and mouse events, with no I/O of its own.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/event.hpp"

namespace tolvane::ui {

/// Turns the bytes a terminal sends into events. It knows the xterm family
/// (CSI and SS3 sequences with modifier parameters, "\e[1;2A", "\e[17;2~",
/// "\e[2;5~"), rxvt and Linux console variants, SGR mouse reports
/// ("\e[<b;x;yM" / "m", any column), UTF-8 text, C0 control keys (0x03 is
/// Ctrl+C, 0x0d Enter, 0x7f Backspace) and Alt as an ESC prefix. Extra
/// sequences (from terminfo) can be added.
///
/// Bracketed paste ("\e[200~" text "\e[201~") becomes one PasteEvent with
/// the text between the markers, however many reads it takes to arrive.
///
/// A lone ESC is ambiguous until more bytes arrive or the escape delay
/// passes: Feed keeps an incomplete sequence pending, and the caller calls
/// Flush once the delay has passed with no further input.
class InputDecoder {
 public:
  InputDecoder();

  /// Appends bytes; returns the events they complete, stamped with `now`.
  std::vector<Event> Feed(std::string_view bytes, Clock::time_point now = {});
  /// Decodes whatever is pending as it stands: a lone ESC is Escape,
  /// ESC + a character is Alt+character, a cut-off sequence is dropped.
  std::vector<Event> Flush(Clock::time_point now = {});
  /// True while bytes wait for more input or for Flush. A paste waits for
  /// its end marker, not for the escape delay, so it does not count here.
  [[nodiscard]] bool HasPending() const { return !pending_.empty() && !pasting_; }

  /// Adds a sequence (for example a terminfo capability) that decodes to
  /// `key`. Sequences the built-in grammar already understands keep their
  /// built-in meaning.
  void AddSequence(std::string sequence, KeyEvent key);

 private:
  /// Moves pasted text from pending_[i..] into paste_; true when the end marker came.
  bool TakePaste(std::size_t& i);

  std::string pending_;
  bool pasting_ = false;  // between the paste markers
  std::string paste_;
  std::vector<std::pair<std::string, KeyEvent>> extra_;
  MouseButton x10Held_ = MouseButton::None;  // X10 releases do not name their button
};

}  // namespace tolvane::ui
