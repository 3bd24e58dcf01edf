// Help text and the Markdown-to-colour-tags conversion.
#include "app/help_text.hpp"

#include <regex>

#include <fmt/format.h>

namespace tolvane {

const std::string_view kHelpText = R"(# Tolvane (version 0.7 beta)

**Tolvane** is a two-panel terminal file manager for ZX Spectrum retro-computing.

* **Image and snapshot support**: navigate inside TRD, SCL, TAP, TZX and DSK images and SNA/Z80 snapshots as if they were directories
* **Cross-format operations**: extract files from images, inject host files into images and copy between image types and the host file system
* **Archive integration**: ZIP archives open as virtual directories
* **File viewer (F3)**:
  * Text with encoding selection (ASCII/UTF-8, CP866, Windows-1251, KOI8-R)
  * ZX BASIC listing
  * Z80 disassembly
* **Z80 disassembler**: save the listing to a file, custom start address, undocumented instructions
* **Hex editor (F4)**: edit the bytes of any file, inside images too

## Formats Supported

**TRD**, **SCL**, **Hobeta**, **TAP**, **TZX**, **Z80**, **SNA**, **DSK**, **ZIP**

## Navigation

**Up/Down**: move the cursor
**Enter**: open a directory, an image or an archive; on ".." go back up
**Tab**: switch between the left and the right panel
**Space**: mark or unmark the file under the cursor
**Insert / Ctrl+T**: mark or unmark the file under the cursor and move down

## F-Keys

**F1**: this help
**F2**: save (in the hex editor)
**F3**: view the file
**F4**: edit the file in the hex editor
**F5**: copy the marked files to the other panel
**F6**: move the marked files to the other panel; Shift+F6 renames
**F8**: delete the marked files
**F10**: quit

## File Viewer (F3)

**Escape / F10 / q**: close the viewer
**F2 / m**: choose the view mode (Text, Basic, Disassembly)
**F3 / e**: choose the text encoding
**Shift+arrows / mouse drag**: select text
**Ctrl+C / Ctrl+Insert**: copy the selected text to the clipboard
)";

namespace {

// Heading colours for one to five "#" and for six or more.
constexpr std::uint32_t kHeadingColors[] = {0x00FFFF, 0x00D7FF, 0x00AFFF, 0x0087FF, 0x005FFF, 0x0000FF};

}  // namespace

std::string parseHelpMarkdown(const std::string& text) {
  // Headings are matched one line at a time, so a "#" line can never swallow the
  // line after it through the white space between them.
  static const std::regex heading(R"(^(#+)\s+(.*?)$)");
  static const std::regex bold(R"(\*\*(.*?)\*\*)");

  std::string withHeadings;
  withHeadings.reserve(text.size() + 256);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    bool last = end == std::string::npos;
    std::string line = text.substr(start, last ? std::string::npos : end - start);
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      std::size_t level = m[1].length();
      std::uint32_t rgb = kHeadingColors[std::min<std::size_t>(level, 6) - 1];
      withHeadings += fmt::format("[#{:06x}]{}[-]", rgb, m[2].str());
    } else {
      withHeadings += line;
    }
    if (last) break;
    withHeadings += '\n';
    start = end + 1;
  }
  return std::regex_replace(withHeadings, bold, fmt::format("[#{:06x}]$1[-]", 0xFFFFFF));
}

}  // namespace tolvane
