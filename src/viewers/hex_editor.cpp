// The hex editor page and opening it from F4: reading, saving through the item, leaving.
#include "viewers/hex_editor.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/clickable_text_view.hpp"
#include "app/colors.hpp"
#include "app/commands.hpp"
#include "app/dynamic_border_wrapper.hpp"
#include "app/mouse_blocker.hpp"
#include "app/panel.hpp"
#include "core/read_watch.hpp"
#include "helpers/byte_search.hpp"
#include "ui/tags.hpp"
#include "viewers/ask_line.hpp"
#include "viewers/item_reading.hpp"
#include "viewers/viewers.hpp"

namespace tolvane {

HexEditor::HexEditor(std::string name) : ui::Flex(ui::Direction::Vertical), name_(std::move(name)) {}

// hexView::Draw also calls NotifyUpdate, but only after this frame's border and title are already
// on the canvas; calling it here first keeps the dirty dot in the title from lagging one draw
// behind the last edit.
void HexEditor::Draw(ui::Canvas& canvas) {
  // The title sits in this frame, drawn before the view: bring it up to date first.
  view->NotifyUpdate();
  ui::Flex::Draw(canvas);
}

// The search starts from the current cursor in the given direction; on a hit the cursor lands on
// the match's first byte with the high nibble selected, so the next typed digit overwrites that
// byte from its upper half.
bool HexFind(hexView& view, const std::string& typed, bool forward) {
  const auto pattern = ParseBytePattern(typed);
  if (!pattern) return false;
  const auto at = FindPattern(view.data, *pattern, view.cursor, forward);
  if (!at) return false;
  view.cursor = *at;
  view.highNibble = true;
  return true;
}

// An offset equal to the size is refused as well, so the cursor always stays on an existing byte:
// with 16 bytes, 15 is accepted and 16 is not, and an empty buffer refuses every offset.
bool HexGoto(hexView& view, const std::string& typed) {
  const auto offset = ParseOffset(typed);
  if (!offset || *offset >= view.data.size()) return false;
  view.cursor = *offset;
  view.highNibble = true;
  return true;
}

namespace {

// F7 asks for a text or hex bytes and finds it; Shift+F7 finds it again
// backwards; Ctrl+G or F5 asks for an offset.
void addSearchKeys(App& app, const std::shared_ptr<HexEditor>& editor) {
  App* a = &app;
  // Weak, because the view keeps this key handler and the editor owns the view, so a strong
  // pointer here would form a cycle that never frees the editor.
  std::weak_ptr<HexEditor> weak = editor;
  // Shared by F7 and Shift+F7; it parses lastSearch once more only to tell an invalid pattern
  // apart from a missing match, since HexFind returns false for both.
  auto find = [a, weak](bool forward) {
    auto e = weak.lock();
    // Shift+F7 before any F7 has nothing to repeat and does nothing.
    if (!e || e->lastSearch.empty()) return;
    if (!ParseBytePattern(e->lastSearch)) {
      a->ShowErrorModal("Invalid hex bytes.\nAccepted forms: #ed b0, ed b0, #edb0");
    } else if (!HexFind(*e->view, e->lastSearch, forward)) {
      a->ShowErrorModal(fmt::format("Search string not found: {}", ui::EscapeTags(e->lastSearch)));
    }
  };
  // Runs before the view's own OnKey: returning nullopt swallows the key, and returning the event
  // lets the byte grid handle it.
  editor->view->SetInputCapture([a, weak, find](const ui::KeyEvent& ev) -> std::optional<ui::KeyEvent> {
    auto e = weak.lock();
    if (!e) return ev;
    const ui::KeyEvent key = normalizeFunctionKey(ev, a->KeyStyle());
    // Shift+F7 is tested before plain F7 because the plain test ignores modifiers and would catch
    // it too.
    if (key.key == ui::FKey(7) && key.HasMod(ui::Mod::Shift)) {
      find(false);
      return std::nullopt;
    }
    if (key.key == ui::FKey(7)) {
      // The prompt is prefilled with the previous search; an empty answer leaves lastSearch as it
      // was and searches nothing.
      AskLine(*a, "Search", "Text or hex bytes: ", e->lastSearch, "Find", e->view,
              [weak, find](const std::string& text) {
                auto ed = weak.lock();
                if (!ed || text.empty()) return;
                ed->lastSearch = text;
                find(true);
              });
      return std::nullopt;
    }
    if (key.key == ui::FKey(5) || key.IsCtrl('g')) {
      AskLine(*a, "Go to Offset", "Offset (hex or decimal): ", "", "Go", e->view,
              [a, weak](const std::string& text) {
                auto ed = weak.lock();
                // The error names the data size as the bound, since HexGoto also refuses an offset
                // equal to the size.
                if (ed && !HexGoto(*ed->view, text)) {
                  a->ShowErrorModal(fmt::format(
                      "Invalid offset.\nAccepted formats: #1f00, 0x1F00, 1f00h, 7936 (below {})", ed->view->data.size()));
                }
              });
      return std::nullopt;
    }
    return ev;
  });
}

}  // namespace

std::shared_ptr<HexEditor> NewHexEditor(const std::string& title, Bytes bytes) {
  auto editor = std::make_shared<HexEditor>(title);
  editor->SetBorder(true);
  editor->SetTitleAlign(ui::Align::Center);
  editor->SetBackgroundColor(palette::Background);

  editor->view = std::make_shared<hexView>(std::move(bytes));
  editor->view->SetBackgroundColor(palette::Background);

  editor->status = std::make_shared<ui::TextView>();
  editor->status->SetTextAlign(ui::Align::Right);
  editor->status->SetDynamicColors(true);
  editor->status->SetTextStyle(ui::Style(palette::Text, palette::Bar));
  editor->status->SetBackgroundColor(palette::Bar);
  editor->status->SetWrap(false);
  editor->status->SetFocusable(false);

  HexEditor* e = editor.get();  // the view and the buttons live inside the editor
  const std::string escapedTitle = ui::EscapeTags(title);
  // The title is escaped once, up front, so tag-like text in the item name is shown literally; the
  // dot in the title is red (0xFF0000) while the data is dirty and green (0x00FF00) otherwise.
  editor->view->onUpdate = [e, escapedTitle](std::size_t cursor, std::size_t length, bool dirty) {
    // For cursor 300 in 4096 bytes this reads "Offset: 0000012C | Size: 4096 bytes ".
    e->status->SetText(fmt::format("Offset: {:08X} | Size: {} bytes ", cursor, length));
    e->SetTitle(fmt::format(" Hex Editor: {} [#{:06x}]●[-] ", escapedTitle, dirty ? 0xFF0000 : 0x00FF00));
  };
  // Filled once before the page is shown, so the title and status are not blank until the first
  // draw.
  editor->view->NotifyUpdate();

  auto footer = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  footer->SetBackgroundColor(palette::Bar);
  footer->AddItem(newMenuButton("F2 Save", [e](const ui::MouseEvent&) { e->view->Save(); }), 0, 1,
                  false);
  footer->AddItem(newMenuButton("F10 Quit",
                                [e](const ui::MouseEvent&) {
                                  // onClose is copied before the call because running it may close
                                  // the page and destroy the closure that holds it.
                                  if (auto fn = e->view->onClose) fn();
                                }),
                  0, 1, false);
  auto gap = std::make_shared<ui::Widget>();
  gap->SetBackgroundColor(palette::Bar);
  gap->SetFocusable(false);
  footer->AddItem(gap, 1, 0, false);
  footer->AddItem(editor->status, 0, 4, false);

  editor->AddItem(editor->view, 0, 1, true);
  editor->AddItem(footer, 1, 0, false);
  return editor;
}

namespace {

void showHexEditorPage(App& app, const ItemPtr& item, Bytes data) {
  auto editor = NewHexEditor(item->String(), std::move(data));
  App* a = &app;
  std::weak_ptr<HexEditor> weakEditor = editor;
  auto save = [a, item, weakEditor](const Bytes& bytes) {
    // A write-back reads and rewrites the whole container: off the UI thread, and
    // Escape stops it before the file is replaced.
    // The panel is listed again on the save's thread too: a large container is read
    // there, not on the UI thread.
    std::weak_ptr<Panel> weakPanel = a->ActivePanel();
    // The source listed at the moment of saving, captured so the relisting after the write reads
    // that same source even if the panel moves on meanwhile.
    SourcePtr listed = a->ActivePanel()->GetSource();
    a->RunStoppable(
        "Saving", item->String(),
        [a, item, weakEditor, weakPanel, listed, bytes]() -> std::function<void()> {
          // This body runs off the UI thread; only the closure it returns touches the UI.
          Status st = item->Write(bytes);
          // A failed write counts as stopped only when KeepReading(0) reports the stop; any other
          // failure keeps its own error message.
          const bool stopped = !st && !KeepReading(0);
          // Listed in every outcome, so the panel matches the container after a failed or stopped
          // write too.
          auto listing = ReadListing(*listed);
          // Runs on the UI thread; the panel and editor are reached through weak pointers because
          // either may have closed while the save ran.
          return [a, weakEditor, weakPanel, listed, bytes, st = std::move(st), stopped,
                  listing = std::move(listing)]() mutable {
            // The panel shows the container as it is now, saved or found changed on disk.
            if (auto panel = weakPanel.lock()) (void)panel->ReloadAfterChange(listed, std::move(listing));
            if (stopped) {
              a->ShowErrorModal("Save stopped; nothing was written");
            } else if (!st) {
              a->ShowErrorModal(fmt::format("Failed to save: {}", ui::EscapeTags(st.error().message)));
            } else if (auto e = weakEditor.lock()) {
              // Saved compares the written bytes with the current data, so digits typed during the
              // save leave the editor dirty.
              e->view->Saved(bytes);
            }
          };
        },
        StopMode::FinishWrites);
  };
  // A write into an image cut short is asked about first.
  editor->SetOnSave([a, save](const Bytes& bytes) {
    a->ConfirmWriteInto(a->ActivePanel()->GetSource(), [save, bytes] { save(bytes); });
  });

  addSearchKeys(app, editor);
  auto bordered = std::make_shared<dynamicBorderWrapper>(editor, editor);
  auto blocker = std::make_shared<mouseBlocker>(bordered, nullptr);
  // The byte grid gets the focus, so keys reach its capture and OnKey at once.
  CloseFunc closePage = app.ShowModal(blocker, editor->view);
  std::weak_ptr<HexEditor> weak = editor;
  editor->SetOnClose([a, closePage, weak] {
    auto leave = [a, closePage] {
      App* application = a;  // locals: closing the page destroys these closures
      callDetached(closePage);
      application->FocusActivePanel();
    };
    // An editor that is already gone counts as clean and leaves at once.
    auto e = weak.lock();
    if (e && e->IsDirty()) {
      // Leaving happens only on confirmation; declining keeps the page open with its edits.
      a->ShowConfirmModal("You have unsaved changes. Exit anyway?", leave);
    } else {
      leave();
    }
  });
}

}  // namespace

void ShowHexEditor(App& app, ItemPtr item) {
  if (!item) return;
  const ItemMetadata md = item->GetMetadata();
  // One message for both checks: the size known from metadata here, and the actual byte count
  // enforced by ReadItemForView's limit.
  const std::string tooLarge =
      fmt::format("File too large to edit.\nMaximum allowed size: {} bytes", kMaxViewSize);
  // Only items with host metadata are refused before reading; the others are stopped by the read
  // limit and show the same text.
  if (md.FS && md.FS->Size > static_cast<std::int64_t>(kMaxViewSize)) {
    app.ShowErrorModal(tooLarge);
    return;
  }
  App* a = &app;
  ReadItemForView(app, item, tooLarge, [a, item](Bytes data) { showHexEditorPage(*a, item, std::move(data)); });
}

}  // namespace tolvane
