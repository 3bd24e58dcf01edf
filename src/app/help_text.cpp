// Help text and the Markdown-to-colour-tags conversion.
#include "app/help_text.hpp"

#include <fmt/format.h>

#include <regex>

namespace tolvane {

// The help document itself. parseHelpMarkdown only converts its "#" heading lines and its "**"
// pairs; bullets and every other mark stay exactly as written.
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

**Up/Down, k/j**: move the cursor
**Home/End, g/G**: first / last row
**PgUp/PgDn, Ctrl+B/Ctrl+F**: a page up / down
**Left/Right, h/l**: scroll the columns
**Enter**: open a directory, an image or an archive; on ".." go back up; Escape stops an open that takes long
**Tab**: switch between the left and the right panel
**Ctrl+S / Alt+S**: quick search: type the start of a name; Ctrl+S again finds the next one; Escape, Enter or a movement key ends it
**Ctrl+R**: read the panel again (a container from its file); host folders also follow outside changes by themselves
**Ctrl+U**: swap the two panels
**Alt+I**: put the other panel on this panel's folder
**Alt+F1 / Alt+F2**: drive menu of the left / right panel: "/", the home folder, the other panel's folder, "Go to..." a typed path (a container file opens its inside)

## Marks

**Space**: mark or unmark the file under the cursor
**Insert / Ctrl+T / Shift+Down**: mark or unmark the file under the cursor and move down
**Shift+Up**: mark or unmark the file under the cursor and move up
**+**: mark the files matching a pattern such as *.tap (case ignored)
**-**: unmark the files matching a pattern
**Asterisk (*)**: invert the marks of the files (directories are left alone)
The status line shows how many rows are marked and their total size.

## F-Keys

**F1**: this help
**F3**: view the file
**F4**: edit the file in the hex editor
**F5**: copy the marked files to the other panel
**F6**: move the marked files to the other panel; Shift+F6 renames; while
a copy or move runs, Escape stops it after the current file
**F7**: create a directory
**F8**: delete the marked files
**F10**: quit; Ctrl+C quits at once when no dialog is open

## File Menu

**Disassemble...**: save the Z80 listing of the item under the cursor into the other panel
**Save screen as PNG...**: save a ZX Spectrum screen as a PNG picture in the other panel

## Mouse

**Click**: move the cursor, make the panel active
**Double click**: open, like Enter
**Click on a column header**: sort by it; a second click reverses the order
**Click on the marker at the top left of a panel**: drive menu
**Wheel**: scroll
**Click on the F-key bar or the menu bar**: run the command

## Dialogs

**Tab / Shift+Tab, Down / Up**: next / previous field or button
**Enter**: in a field go to the next one; in the last field, or on a button, press the (first) button
**Left/Right**: between buttons
**Escape**: cancel

## File Viewer (F3)

**Escape / F10 / q**: close the viewer
**F2 / m**: choose the view mode (Text, Basic, Disassembly, Screen)
**F3 / e**: choose the text encoding
**/ or F7**: search the shown text (Text, Basic or Disassembly); the match is highlighted
**n / Shift+F7 (or N)**: find the next / previous match
**Arrows, PgUp/PgDn, Home/End**: scroll
**Shift+arrows / mouse drag**: select text
**Ctrl+C / Ctrl+Insert**: copy the selected text to the clipboard

## Hex Editor (F4)

**0-9, a-f**: type a hex digit over the nibble under the cursor
**Arrows**: move by a nibble or a row
**PgUp/PgDn**: a page up / down
**Home/End**: start / end of the row
**Click**: put the cursor on a byte
**F7**: search for text or hex bytes ("#ed b0" or "ed b0"); **Shift+F7** searches backwards again
**Ctrl+G / F5**: go to an offset, in hex ("#8000", "0x8000", "8000h") or decimal
**F2 / Ctrl+S**: save
**Escape / F10**: close
)";

namespace {

// Heading colours for one to five "#" and for six or more.
constexpr std::uint32_t kHeadingColors[] = {0x00FFFF, 0x00D7FF, 0x00AFFF, 0x0087FF, 0x005FFF, 0x0000FF};

}  // namespace

// Works in two passes. The first goes line by line: a heading line is replaced by its text
// (without the hashes and the white space after them) wrapped in a colour tag and a closing "[-]".
// The second pass runs regex_replace over the whole result, turning each **x** into x in a white
// tag.
std::string parseHelpMarkdown(const std::string& text) {
  // Headings are matched one line at a time, so a "#" line can never swallow the
  // line after it through the white space between them.
  static const std::regex heading(R"(^(#+)\s+(.*?)$)");
  // The lazy group keeps two bold runs on one line apart. For "**F1**: this **help**" it tags two
  // words rather than one run from the first pair to the last. Since "." does not match a newline,
  // a pair never spans two lines.
  static const std::regex bold(R"(\*\*(.*?)\*\*)");

  std::string withHeadings;
  // The extra room is for the tags the headings add.
  withHeadings.reserve(text.size() + 256);
  std::size_t start = 0;
  // Using "<=" means a text ending in '\n' still handles its empty last line. For example, "a\n"
  // yields the lines "a" and "", and the output is "a\n" again, so the line structure is kept.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    bool last = end == std::string::npos;
    std::string line = text.substr(start, last ? std::string::npos : end - start);
    std::smatch m;
    // regex_match must cover the whole line, and `\s+` needs white space after the hashes. A line
    // such as "#ed" is therefore left as plain text.
    if (std::regex_match(line, m, heading)) {
      std::size_t level = m[1].length();
      // `#+` ensures the level is at least 1. Six or more hashes all use the last entry, so seven
      // hashes pick index 5.
      std::uint32_t rgb = kHeadingColors[std::min<std::size_t>(level, 6) - 1];
      // "{:06x}" writes the value as six hex digits with leading zeros, so every tag has the same
      // "[#" plus six digits shape.
      withHeadings += fmt::format("[#{:06x}]{}[-]", rgb, m[2].str());
    } else {
      withHeadings += line;
    }
    if (last) break;
    // A newline goes only between lines, never after the last one.
    withHeadings += '\n';
    start = end + 1;
  }
  // Bold runs after headings, so a "**" inside a heading becomes a tag nested within the heading's
  // colour tag. "$1" keeps the text between the pairs.
  return std::regex_replace(withHeadings, bold, fmt::format("[#{:06x}]$1[-]", 0xFFFFFF));
}

}  // namespace tolvane
