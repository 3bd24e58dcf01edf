// CursesTerminal: the real terminal through ncursesw.
#pragma once

#include <memory>

#include "ui/terminal.hpp"

namespace tolvane::ui {

/// The ncursesw backend. Start sets the locale (falling back to C.UTF-8),
/// opens the terminal with newterm (an unusable terminal is an error, not an
/// exit), and switches to raw, no-echo, no-newline-translation mode with an
/// escape delay of 25 ms unless ESCDELAY is set. Input bytes are decoded by
/// InputDecoder (so every TERM decodes the same way); mouse reporting uses
/// modes 1002 + 1006 with our own SGR parser and is reset on Finish, as is
/// bracketed paste (2004). Styles are resolved for the terminal's colour depth
/// (ResolveStyle): attributes only without colour, chosen stand-ins on 8 and
/// 16 colours, the nearest palette colour on 256, RGB where the terminfo
/// entry has the RGB flag. Flush writes only rows that changed.
///
/// While started it owns the signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT
/// close the terminal (Closed, ExitSignal) so the loop ends and Finish gives
/// the terminal back; SIGTSTP suspends; SIGSEGV, SIGABRT, SIGBUS and SIGFPE
/// restore the terminal with async-signal-safe writes and are raised again.
class CursesTerminal : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;

  Status Start() override;
  void Finish() override;
  [[nodiscard]] int Width() const override;
  [[nodiscard]] int Height() const override;
  [[nodiscard]] std::vector<int> WaitFds() const override;
  [[nodiscard]] int PendingTimeoutMs() const override;
  std::vector<Event> ReadEvents() override;
  [[nodiscard]] bool Closed() const override;
  void Flush(const Canvas& canvas) override;
  void Invalidate() override;
  void EnableMouse(bool on) override;
  [[nodiscard]] FunctionKeyStyle GetFunctionKeyStyle() const override;
  void Suspend() override;
  [[nodiscard]] int ExitSignal() const override;
  [[nodiscard]] int ColorCount() const override;
  [[nodiscard]] std::optional<PixelSize> SixelCellSize() override;

 private:
  void InstallSignals();
  void RestoreSignals();
  void CloseSignalPipe();
  /// Draws the canvas's image after the cells, when it is new or the cells were repainted.
  void flushImage(const Canvas& canvas, bool repainted);

  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace tolvane::ui
