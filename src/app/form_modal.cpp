// Building form dialogs.
#include "app/form_modal.hpp"

#include "app/app.hpp"
#include "app/colors.hpp"
#include "app/dynamic_border_wrapper.hpp"
#include "app/form_sizing.hpp"
#include "app/mouse_blocker.hpp"
#include "ui/flex.hpp"
#include "ui/tags.hpp"
#include "ui/text_view.hpp"

namespace tolvane {

namespace {

// This is a non-focusable, bar-coloured filler used for the blank row at the top, the row under a
// title and the two side margins.
std::shared_ptr<ui::Widget> blankRow() {
  auto w = std::make_shared<ui::Widget>();
  w->SetBackgroundColor(palette::Bar);
  w->SetFocusable(false);
  return w;
}

}  // namespace

FormModal NewFormModal(FormModalConfig config) {
  FormModal m;
  // A null form gets a fresh one; a caller's form is restyled in place, so its buttons must
  // already be added for hasButtons to count them.
  auto form = config.Form ? config.Form : std::make_shared<ui::Form>();
  form->SetButtonsAlign(ui::Align::Center);
  form->SetButtonStyle(ui::Style(palette::Text, palette::Background));
  form->SetButtonActivatedStyle(ui::Style(palette::Background, palette::Text));
  form->SetLabelColor(palette::Accent);
  form->SetFieldTextColor(palette::BrightWhite);
  form->SetFieldBackgroundColor(palette::PureBlack);
  form->SetItemPadding(0);
  form->SetBorder(false);
  form->SetPadding(0, 0, 0, 0);
  form->SetBackgroundColor(palette::Bar);

  // A positive Width or Height from the config wins; otherwise each size is derived from the text,
  // and the height also from the screen rows.
  const int width = config.Width > 0 ? config.Width : formModalWidth(config.Title, config.Message);
  const int messageRows = formMessageRows(config.Message, width);
  const bool hasTitle = !config.Title.empty();
  const bool hasButtons = form->GetButtonCount() > 0;
  const int height = config.Height > 0 ? config.Height
                                       : formModalHeight(form->GetFormItemCount(), messageRows, hasTitle,
                                                         hasButtons, config.ScreenRows);
  // shownRows can be smaller than messageRows when the height is limited; only then is the message
  // made scrollable below.
  const int shownRows = formMessageShownRows(height, form->GetFormItemCount(), messageRows, hasTitle, hasButtons);

  auto inner = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  inner->SetBackgroundColor(palette::Bar);
  inner->AddItem(blankRow(), 1, 0, false);
  if (!config.Title.empty()) {
    auto title = std::make_shared<ui::TextView>();
    title->SetDynamicColors(true);
    title->SetText("[#ffaf00]" + ui::EscapeTags(" " + config.Title + " "));
    title->SetTextAlign(ui::Align::Center);
    title->SetTextStyle(ui::Style(palette::Accent, palette::Bar));
    title->SetBackgroundColor(palette::Bar);
    title->SetFocusable(false);
    inner->AddItem(title, 1, 0, false);
    inner->AddItem(blankRow(), 1, 0, false);
  }
  std::shared_ptr<ui::TextView> msg;
  // When messageRows is 0 no message view is made, so the PgUp and PgDn handling is never switched
  // on.
  if (messageRows > 0) {
    msg = std::make_shared<ui::TextView>();
    msg->SetDynamicColors(true);
    msg->SetWrap(true);
    msg->SetWordWrap(true);
    msg->SetTextAlign(ui::Align::Center);
    msg->SetTextStyle(ui::Style(palette::Text, palette::Bar));
    msg->SetBackgroundColor(palette::Bar);
    msg->SetFocusable(false);
    msg->SetText(config.Message);
    inner->AddItem(msg, shownRows, 0, false);
  }
  // The form gets proportion 1 and takes whatever height is left under the title and the message.
  inner->AddItem(form, 0, 1, true);

  auto frame = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  frame->SetBorder(true);
  frame->SetBackgroundColor(palette::Bar);
  frame->AddItem(blankRow(), 2, 0, false);
  frame->AddItem(inner, 0, 1, true);
  frame->AddItem(blankRow(), 2, 0, false);

  // Escape is caught here, before the form or a field sees it; so are PgUp and PgDn,
  // which scroll a message longer than the box.
  auto escape = m.escape;
  auto onClose = config.OnClose;
  std::shared_ptr<ui::TextView> scrolled = shownRows < messageRows ? msg : nullptr;
  frame->SetInputCapture([escape, onClose, scrolled, shownRows](const ui::KeyEvent& ev) -> std::optional<ui::KeyEvent> {
    if (scrolled && (ev.Is(ui::Key::PgUp) || ev.Is(ui::Key::PgDn))) {
      // A page is one row less than the view, and never less than 1. For example, with 5 rows
      // shown, 20 wrapped lines and offset 14, PgDn asks for 18, which is clamped to 15.
      const int page = std::max(1, shownRows - 1);
      const int top = scrolled->GetScrollOffset() + (ev.Is(ui::Key::PgDn) ? page : -page);
      scrolled->ScrollTo(std::min(top, scrolled->GetWrappedLineCount() - shownRows));
      return std::nullopt;
    }
    // Every other key passes on to the form unchanged.
    if (ev.key != ui::Key::Escape) return ev;
    callDetached(onClose ? onClose : *escape);
    return std::nullopt;
  });

  // frame is both the wrapped widget and the recoloured box, so its own border follows the focus.
  auto bordered = std::make_shared<dynamicBorderWrapper>(frame, frame);
  // The centring layouts are transparent: the screen stays visible around the box.
  auto column = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  column->SetBackgroundColor(Color::Default());
  // The empty spacers with proportion 1 on both sides centre the box; the vertical pair and the
  // horizontal pair together place it in the middle of the screen.
  column->AddItem(nullptr, 0, 1, false);
  column->AddItem(bordered, height, 0, true);
  column->AddItem(nullptr, 0, 1, false);
  auto row = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  row->SetBackgroundColor(Color::Default());
  row->AddItem(nullptr, 0, 1, false);
  row->AddItem(column, width, 0, true);
  row->AddItem(nullptr, 0, 1, false);

  // The form is the focus target, so ShowModal hands the focus to its first focusable item or
  // button.
  m.primitive = std::make_shared<mouseBlocker>(row, nullptr);
  m.focusTarget = form;
  m.width = width;
  m.height = height;
  return m;
}

}  // namespace tolvane
