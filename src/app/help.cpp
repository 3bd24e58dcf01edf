// The help screen (F1): the help text as coloured, wrapped text over the whole screen.
#include "app/app.hpp"
#include "app/clickable_text_view.hpp"
#include "app/colors.hpp"
#include "app/help_text.hpp"
#include "ui/flex.hpp"
#include "ui/text_view.hpp"

namespace tolvane {

// Builds the help page: the converted help text fills a bordered vertical layout, with a one-row
// bar holding a quit button under it. Every way out runs the same `close`, which removes the
// "help" page and gives the focus back to the active panel.
void App::ShowHelp() {
  auto text = std::make_shared<ui::TextView>();
  text->SetText(parseHelpMarkdown(std::string(kHelpText)));
  text->SetDynamicColors(true);
  text->SetWrap(true);
  text->SetWordWrap(true);
  text->SetBackgroundColor(palette::Background);
  text->SetTextStyle(ui::Style(palette::Text, palette::Background));
  text->SetPadding(0, 0, 1, 1);

  App* app = this;
  auto close = [app] {
    App* a = app;  // removing the page destroys the widgets holding this closure
    a->Pages->RemovePage("help");
    a->FocusActivePanel();
  };

  auto bar = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  bar->SetBackgroundColor(palette::Bar);
  // The button ignores the mouse event and runs `close` through callDetached, just as the key
  // capture does.
  bar->AddItem(newMenuButton("F10 Quit", [close](const ui::MouseEvent&) { callDetached(close); }), 0, 1, false);
  // An empty item takes the rest of the bar after the button.
  bar->AddItem(nullptr, 0, 4, false);

  auto layout = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  layout->SetBorder(true);
  layout->SetBorderColor(palette::Accent);
  layout->SetTitle(" Help ");
  layout->SetTitleColor(palette::Accent);
  layout->AddItem(text, 0, 1, true);
  layout->AddItem(bar, 1, 0, false);
  // The capture sits on the layout, so it sees keys before the text view does. Escape, F1 and F10
  // are consumed, and every other key goes on to the text view for scrolling.
  layout->SetInputCapture([close](const ui::KeyEvent& ev) -> std::optional<ui::KeyEvent> {
    if (ev.Is(ui::Key::Escape) || ev.Is(ui::Key::F1) || ev.Is(ui::FKey(10))) {
      callDetached(close);
      return std::nullopt;
    }
    return ev;
  });

  Pages->AddPage("help", layout, true, true);
  // The focus goes to the text view so that the arrow and page keys scroll the help at once.
  Application->SetFocus(text);
}

}  // namespace tolvane
