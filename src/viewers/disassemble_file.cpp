// Disassemble-to-file: the form, reading and disassembling the item, the overwrite question, saving.
#include "viewers/disassemble_file.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "helpers/disasm.hpp"
#include "ui/input_field.hpp"
#include "ui/tags.hpp"
#include "viewers/disasm_panel_item.hpp"
#include "viewers/item_code.hpp"
#include "viewers/item_reading.hpp"
#include "viewers/other_panel_save.hpp"
#include "viewers/viewer_registry.hpp"

namespace tolvane {

namespace {

// Shown both when the item's metadata size is over the limit and when the extracted code is.
constexpr const char* kTooLarge = "File size exceeds 64KB maximum limit.";

// Returns an empty string for input that is only whitespace. Both ends are trimmed against the
// same set of characters.
std::string trimSpace(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(first, last - first + 1);
}

// Shared state for the Disassemble callback, which reads both fields at the moment the button is
// pressed.
struct DisasmForm {
  App* app = nullptr;
  ItemPtr item;
  std::string proposedAddress;
  std::string proposedName;
  std::shared_ptr<ui::InputField> address;
  std::shared_ptr<ui::InputField> name;
  CloseFunc close;
};

// Empty fields fall back to the proposed values. Each error returns without calling close, so the
// form stays open for a correction.
void disassemble(const std::shared_ptr<DisasmForm>& form) {
  App& app = *form->app;
  std::string addressText = trimSpace(form->address->GetText());
  if (addressText.empty()) addressText = form->proposedAddress;
  const auto origin = ParseAddress(addressText);
  if (!origin) {
    app.ShowErrorModal("Invalid start address.\nAccepted formats: #c000, 0xC000, c000h, 49152");
    return;
  }
  std::string name = trimSpace(form->name->GetText());
  if (name.empty()) name = form->proposedName;

  // A Hobeta file's header and sector padding come on top of a 64 KiB body.
  ItemBytes read = ReadItemUpTo(*form->item, 2 * kMaxDisasmSize);
  // Error texts are escaped so brackets in them are not read as colour tags.
  switch (read.step) {
    case ReadStep::Open:
      app.ShowErrorModal(fmt::format("Failed to read file: {}", ui::EscapeTags(read.error)));
      return;
    case ReadStep::Read:
      app.ShowErrorModal(fmt::format("Failed to read file data: {}", ui::EscapeTags(read.error)));
      return;
    case ReadStep::TooLarge:
      app.ShowErrorModal(kTooLarge);
      return;
    case ReadStep::Done:
      break;
  }
  // The size limit is checked again on the code body taken out of the read data, since that data
  // may also hold a header and padding.
  const ListedFile listed = ListedFileOf(*form->item, read.data);
  const ByteSpan code = CodeOfItem(listed.md, listed.data).In(listed.data);
  if (code.size() > kMaxDisasmSize) {
    app.ShowErrorModal(kTooLarge);
    return;
  }
  const std::string text = Disassemble(code, *origin, true);
  auto listing = std::make_shared<disasmPanelItem>(name, Bytes(text.begin(), text.end()));

  // The form is closed only by the callback handed to SaveIntoOtherPanel; if that callback never
  // runs, the form stays open.
  SaveIntoOtherPanel(app, listing, "Failed to save disassembly: ", [form] { callDetached(form->close); });
}

}  // namespace

// BASIC programs and items without ZX metadata get #0000. Any other item gets its start as at
// least four hex digits, so Start 49152 gives "#c000".
std::string ProposedDisasmAddress(const ItemMetadata& md) {
  if (md.ZX && !IsBasicProgram(*md.ZX)) return fmt::format("#{:04x}", md.ZX->Start);
  return "#0000";
}

// NUL and space bytes are dropped, and any other non-printable byte or '/' becomes '_'. So "my
// prog" gives "myprog.asm", and a name with nothing left becomes "output.asm".
std::string ProposedDisasmName(const ItemMetadata& md) {
  std::string base;
  if (md.ZX) {
    for (std::uint8_t b : md.ZX->FileName) {
      if (b == 0x00 || b == 0x20) continue;
      // A name read from an image must not lead the listing out of the
      // destination folder or carry bytes that are no text.
      const bool plain = b > 0x20 && b < 0x7F && b != '/';
      base.push_back(plain ? static_cast<char>(b) : '_');
    }
    if (base.empty()) base = "output";
  } else if (md.FS) {
    base = md.FS->BaseName;
  } else {
    base = "output";
  }
  return base + ".asm";
}

// Only the first selected item is used. Directories, and items whose metadata size is already over
// the limit, stop before the form opens.
void ActionDisassembleFile(App& app) {
  auto items = app.ActivePanel()->GetSelectedItems();
  if (items.empty()) return;
  ItemPtr item = items.front();
  const ItemMetadata md = item->GetMetadata();
  if (md.FS && md.FS->IsDir) return;
  if (MetadataSize(md) > static_cast<std::int64_t>(kMaxDisasmSize)) {
    app.ShowErrorModal(kTooLarge);
    return;
  }

  auto state = std::make_shared<DisasmForm>();
  state->app = &app;
  state->item = item;
  // Called with empty data only to obtain the metadata that the proposed address and name are
  // derived from.
  const ItemMetadata listed = ListedFileOf(*item, {}).md;
  state->proposedAddress = ProposedDisasmAddress(listed);
  state->proposedName = ProposedDisasmName(listed);

  auto form = std::make_shared<ui::Form>();
  state->address = form->AddInputField("Start Address: ", state->proposedAddress, 0);
  state->name = form->AddInputField("Output File Name: ", state->proposedName, 0);
  ShowFormWithState(app, form, state, "Disassemble File", "Disassemble", &disassemble);
}

}  // namespace tolvane
