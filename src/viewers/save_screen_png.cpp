// Save screen as PNG: the form, reading and decoding the screen, encoding, storing in the other panel.
#include "viewers/save_screen_png.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"
#include "formats/zx_screen.hpp"
#include "helpers/png_write.hpp"
#include "ui/input_field.hpp"
#include "ui/tags.hpp"
#include "viewers/disassemble_file.hpp"
#include "viewers/item_reading.hpp"
#include "viewers/other_panel_save.hpp"
#include "viewers/screen_view.hpp"

namespace tolvane {

namespace {

constexpr const char* kNotAScreen = "Not a screen: fewer than 6144 bytes.";

struct PngForm {
  App* app = nullptr;
  ItemPtr item;
  std::string proposedName;
  std::shared_ptr<ui::InputField> scale;
  std::shared_ptr<ui::InputField> name;
  CloseFunc close;
};

void savePng(const std::shared_ptr<PngForm>& form) {
  App& app = *form->app;
  const auto scale = ParsePngScale(form->scale->GetText());
  if (!scale) {
    app.ShowErrorModal("Invalid scale.\nAccepted values: 1, 2, 3, 4");
    return;
  }
  std::string name = form->name->GetText();
  const auto first = name.find_first_not_of(" \t");
  name = first == std::string::npos ? form->proposedName : name.substr(first, name.find_last_not_of(" \t") - first + 1);

  ItemBytes read = ReadItemUpTo(*form->item, kMaxViewSize);
  if (read.step != ReadStep::Done) {
    app.ShowErrorModal(read.step == ReadStep::TooLarge
                           ? fmt::format("File too large.\nMaximum allowed size: {} bytes", kMaxViewSize)
                           : fmt::format("Failed to read file: {}", ui::EscapeTags(read.error)));
    return;
  }
  auto picture = zxscreen::Decode(ScreenBytes(read.data));
  if (!picture) {
    app.ShowErrorModal(kNotAScreen);
    return;
  }
  const auto palette = zxscreen::Palette();
  auto png = EncodePng(picture->pixels, zxscreen::kWidth, zxscreen::kHeight, palette, *scale);
  if (!png) {
    app.ShowErrorModal(fmt::format("Failed to save picture: {}", ui::EscapeTags(png.error().message)));
    return;
  }
  auto file = std::make_shared<disasmPanelItem>(name, std::move(*png));
  SaveIntoOtherPanel(app, file, "Failed to save picture: ", [form] { callDetached(form->close); });
}

}  // namespace

std::string ProposedPngName(const ItemMetadata& md) {
  std::string asm_ = ProposedDisasmName(md);  // the same base name rules as listings
  return asm_.substr(0, asm_.size() - 4) + ".png";
}

std::optional<int> ParsePngScale(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return 2;
  const auto last = text.find_last_not_of(" \t");
  if (last != first || text[first] < '1' || text[first] > '4') return std::nullopt;
  return text[first] - '0';
}

void ActionSaveScreenPng(App& app) {
  auto items = app.ActivePanel()->GetSelectedItems();
  if (items.empty()) return;
  ItemPtr item = items.front();
  const ItemMetadata md = item->GetMetadata();
  if (md.FS && md.FS->IsDir) return;
  const std::int64_t size = MetadataSize(md);
  if (size > 0 && size < static_cast<std::int64_t>(zxscreen::kBitmapSize)) {
    app.ShowErrorModal(kNotAScreen);
    return;
  }

  auto state = std::make_shared<PngForm>();
  state->app = &app;
  state->item = item;
  state->proposedName = ProposedPngName(md);
  auto form = std::make_shared<ui::Form>();
  state->scale = form->AddInputField("Scale (1-4): ", "2", 0);
  state->name = form->AddInputField("Output File Name: ", state->proposedName, 0);
  ShowFormWithState(app, form, state, "Save Screen as PNG", "Save", &savePng);
}

}  // namespace tolvane
