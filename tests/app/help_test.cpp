// Help: the Markdown conversion and the help page's keys.
#include <gtest/gtest.h>

#include <cctype>

#include "app/colors.hpp"
#include "app/commands.hpp"
#include "app/help_text.hpp"
#include "app_harness.hpp"

namespace tolvane::testing {
namespace {

// Levels 1 to 6 each get a fixed colour, and deeper levels reuse the level-6 colour; a heading
// needs "#" at the line start followed by a space; bold inside a heading nests one tag pair inside
// the other.
TEST(HelpMarkdown, Converts) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"# Title", "[#00ffff]Title[-]"},
      {"## Navigation", "[#00d7ff]Navigation[-]"},
      {"### c", "[#00afff]c[-]"},
      {"#### d", "[#0087ff]d[-]"},
      {"##### e", "[#005fff]e[-]"},
      {"###### f", "[#0000ff]f[-]"},
      {"######## g", "[#0000ff]g[-]"},
      {"#nospace", "#nospace"},
      {"text # not a heading", "text # not a heading"},
      {"**Tab**: switch", "[#ffffff]Tab[-]: switch"},
      {"**a** and **b**", "[#ffffff]a[-] and [#ffffff]b[-]"},
      {"* item", "* item"},
      {"one\n## two\nthree", "one\n[#00d7ff]two[-]\nthree"},
      {"## **bold** heading", "[#00d7ff][#ffffff]bold[-] heading[-]"},
      {"#\nnext", "#\nnext"},  // a bare "#" line does not take the next line as its text
  };
  // The input is printed with each failure so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(parseHelpMarkdown(c.in), c.want) << c.in;
}

TEST(HelpMarkdown, HelpTextHasItsSections) {
  std::string t(kHelpText);
  // rfind from position 0 only checks that the text starts with the title line.
  EXPECT_EQ(t.rfind("# Tolvane (version 0.7 beta)", 0), 0u);
  for (const char* s : {"## Formats Supported", "## Navigation", "## F-Keys", "## File Viewer (F3)"}) {
    EXPECT_NE(t.find(s), std::string::npos) << s;
  }
}

// Lower-cases ASCII only; the cast to unsigned char keeps bytes above 127 valid input for
// std::tolower.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(HelpMarkdown, HelpNamesEveryGlobalKeyAndThePanelKeys) {
  // Both sides are lowered, so key names match whatever case the help text uses.
  const std::string t = lower(std::string(kHelpText));
  for (const auto& cmd : GlobalCommands()) {
    // Each global command is rebuilt as a key event so that its printed Name is exactly what the
    // help text must mention.
    ui::KeyEvent ev{cmd.key, cmd.rune, cmd.mods, false};
    EXPECT_NE(t.find(lower(ev.Name())), std::string::npos) << ev.Name();
  }
  // Panel keys are not in GlobalCommands, so they are listed literally; raw Markdown is searched,
  // which is why markers like "**+**" appear here.
  for (const char* key : {"ctrl+s", "alt+s", "**+**", "**-**", "(*)", "space", "insert", "shift+up", "shift+down",
                          "home/end", "pgup/pgdn", "## mouse", "## hex editor (f4)", "## dialogs", "double click"}) {
    EXPECT_NE(t.find(key), std::string::npos) << key;
  }
}

TEST(Help, F1OpensAndF1EscapeAndF10Close) {
  // Each closer gets a fresh harness, so one close cannot affect the next check.
  for (auto closer : {ui::FKey(1), ui::Key::Escape, ui::FKey(10)}) {
    AppHarness h;
    h.Start();
    h.Key(ui::FKey(1));
    ASSERT_TRUE(h.app->Pages->HasPage("help"));
    EXPECT_TRUE(h.Shows(" Help "));
    // The heading shows as its text in the level-2 colour, bold keys in white.
    int y = h.RowOf("Navigation");
    ASSERT_GE(y, 0);
    int x = h.ColumnOf(y, "Navigation");
    // The on-screen colour matches the level-2 colour from the Converts cases.
    EXPECT_EQ(h.term.StyleAt(x, y).fg, Color::Rgb(0x00D7FF));
    // The raw "##" marker must not reach the screen.
    EXPECT_FALSE(h.Shows("## Navigation"));
    int ty = h.RowOf("Tab: switch");
    ASSERT_GE(ty, 0);
    EXPECT_EQ(h.term.StyleAt(h.ColumnOf(ty, "Tab"), ty).fg, Color::Rgb(0xFFFFFF));

    h.Key(closer);
    EXPECT_FALSE(h.app->Pages->HasPage("help"));
    // Closing the help returns focus to the left panel's table.
    EXPECT_TRUE(h.Left().GetTable()->HasFocus());
  }
}

TEST(Help, QuitButtonClosesTheHelpOnly) {
  AppHarness h;
  h.Start();
  h.Key(ui::FKey(1));
  int y = h.RowOf("F10 Quit");
  ASSERT_GE(y, 0);
  // Clicking one column into the label lands inside the button.
  h.Click(h.ColumnOf(y, "F10 Quit") + 1, y);
  EXPECT_FALSE(h.app->Pages->HasPage("help"));
  // This footer button closes only the help page; the application keeps running.
  EXPECT_FALSE(h.app->Application->Stopped());
}

}  // namespace
}  // namespace tolvane::testing
