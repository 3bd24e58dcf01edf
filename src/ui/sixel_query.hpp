// Asking the terminal whether it draws sixel images, and putting one on the screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::ui {

/// The size of one cell in device pixels.
struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

/// What the replies to "CSI 16 t" (cell size) and DA1 ("CSI c") said.
struct TerminalReplies {
  bool complete = false;  ///< the DA1 reply has come (it comes last)
  bool sixel = false;     ///< DA1 lists attribute 4
  std::optional<PixelSize> cell;
  std::string stray;  ///< input that belongs to neither reply (keys typed meanwhile)
};

/// Reads the replies out of the bytes the terminal sent: "ESC [ ? a;b;... c"
/// for DA1 and "ESC [ 6 ; height ; width t" for the cell size.
TerminalReplies ParseTerminalReplies(std::string_view bytes);

/// Writes both queries to the terminal (standard output) and reads standard
/// input until the DA1 reply or `timeoutMs`. The cell size falls back to
/// the window's pixel size over its cells when the terminal did not answer
/// the first query. Returns the cell size when the terminal draws sixel.
std::optional<PixelSize> QuerySixelCellSize(int timeoutMs, std::string& stray);

/// Writes a sixel image with its top left corner at cell x, y, keeping the
/// cursor where it was.
void WriteSixelAt(int x, int y, std::string_view sixel);

}  // namespace tolvane::ui
