// Rename dialogs for host directories, ZIP archives, TR-DOS images and tapes.
#include "app/rename_dialogs.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"
#include "core/read_watch.hpp"
#include "core/zx_chars.hpp"
#include "helpers/format.hpp"
#include "ops/copy_plan.hpp"
#include "sources/listed_check.hpp"
#include "ui/form.hpp"
#include "ui/tags.hpp"

namespace tolvane {

void RenameRegistry::Register(const PanelType& type, RenameHandler handler) {
  handlers[type] = std::move(handler);
}

RenameHandler RenameRegistry::Get(const PanelType& type) const {
  auto it = handlers.find(type);
  return it == handlers.end() ? RenameHandler{} : it->second;
}

std::shared_ptr<RenameRegistry> NewRenameRegistry() { return std::make_shared<RenameRegistry>(); }

void RegisterDefaultRenameHandlers(RenameRegistry& r) {
  r.Register("filesystem", singleFieldRenameHandler);
  r.Register("zip", singleFieldRenameHandler);
  r.Register("trd", zxRenameHandler);
  r.Register("scl", zxRenameHandler);
  r.Register("tap", tapRenameHandler);
}

namespace {

const char* kSpace = " \t\n\r\f\v";

std::string trimSpace(const std::string& s) {
  auto b = s.find_first_not_of(kSpace);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

std::string trimRight(const std::string& s) {
  auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

std::shared_ptr<Panel> selfOf(Panel& p) { return std::static_pointer_cast<Panel>(p.Self()); }

// The item, or an error dialog and nothing. An item that changed on disk since the
// panel listed it is named as listed, and the panel shows what is there now.
ItemPtr lookUp(App& app, Panel& panel, const std::string& id) {
  auto item = panel.GetSource()->GetItem(id);
  if (!item) {
    if (IsChangedOnDisk(item.error())) {
      panel.Relist(RelistMode::Quiet);
      app.ShowErrorModal("Error renaming: " + ui::EscapeTags(item.error().message));
      return nullptr;
    }
    app.ShowErrorModal("Error getting item: " + ui::EscapeTags(item.error().message));
    return nullptr;
  }
  return *item;
}

// The Spectrum header of a listed item, or null after telling the user why not.
std::shared_ptr<ZXMetadata> zxHeaderOf(App& app, Panel& panel, const std::string& id) {
  ItemPtr item = lookUp(app, panel, id);
  if (!item) return nullptr;
  auto zx = item->GetMetadata().ZX;
  if (!zx) app.ShowErrorModal("Item is not a ZX file");
  return zx;
}

// A name the source refuses keeps the form open for another; an entry that changed on
// disk since it was listed cannot be renamed at all: the form closes and the panel
// shows what is there now.
void showRenameError(App& app, const std::shared_ptr<Panel>& panel, const std::shared_ptr<CloseFunc>& close,
                     const Error& e) {
  if (IsChangedOnDisk(e)) {
    callDetached(*close);
    panel->Relist(RelistMode::Quiet);
  }
  app.ShowErrorModal("Error renaming: " + ui::EscapeTags(e.message));
}

// Closes the form and relists the panel (from `listing` when read from its source),
// keeping the cursor where it was or putting it on the renamed entry when its new ID
// is known.
void finishRename(const std::shared_ptr<Panel>& panel, const std::shared_ptr<CloseFunc>& close,
                  const std::string& newID, const SourcePtr& listed, std::optional<Result<Listing>> listing) {
  callDetached(*close);
  (void)panel->ReloadAfterChange(listed, std::move(listing));
  if (!newID.empty()) panel->SelectByID(newID);
  panel->syncOtherPanels();
}

// Runs a rename off the UI thread (in a container it rewrites the whole image), then
// closes the form or reports why not. Escape stops it before the file is replaced;
// the form stays for another try.
void startRename(App& app, const std::shared_ptr<Panel>& target, const std::shared_ptr<CloseFunc>& close,
               const std::string& shownName, std::function<Status(DataSource&)> op, std::string newID) {
  SourcePtr source = target->GetSource();
  std::weak_ptr<Panel> weak = target;  // the work's thread holds no widget
  App* ap = &app;
  app.RunStoppable(
      "Renaming", shownName,
      [ap, source, weak, close, op = std::move(op), newID = std::move(newID)]() -> std::function<void()> {
        Status st = op(*source);
        const bool stopped = !st && !KeepReading(0);
        // A large container is listed again here, not on the UI thread.
        std::optional<Result<Listing>> listing;
        if (st) listing = ReadListing(*source);
        return [ap, weak, close, source, st = std::move(st), stopped, newID, listing = std::move(listing)]() mutable {
          auto panel = weak.lock();
          if (!panel) return;
          if (stopped) {
            ap->ShowErrorModal("Rename stopped; nothing was written");
          } else if (!st) {
            showRenameError(*ap, panel, close, st.error());
          } else {
            finishRename(panel, close, newID, source, std::move(listing));
          }
        };
      },
      StopMode::FinishWrites);
}

// Starts the rename once a write into an image cut short has been agreed to; "No"
// leaves the form open.
void runRename(App& app, const std::shared_ptr<Panel>& target, const std::shared_ptr<CloseFunc>& close,
               const std::string& shownName, std::function<Status(DataSource&)> op, std::string newID) {
  App* ap = &app;
  app.ConfirmWriteInto(target->GetSource(), [ap, target, close, shownName, op, newID] {
    startRename(*ap, target, close, shownName, op, newID);
  });
}

// True when another entry of the panel's folder already bears the name.
bool nameTaken(Panel& panel, const std::string& id, const std::string& name) {
  if (panel.GetType() == "filesystem") {
    auto slash = id.rfind('/');
    const std::string to = (slash == std::string::npos ? std::string() : id.substr(0, slash)) + "/" + name;
    struct stat st {};
    return ::lstat(to.c_str(), &st) == 0 && !SameHostFile(id, to);
  }
  // The names the user sees: listing the source again here would make it forget
  // what the panel listed, which the rename is checked against.
  for (const auto& r : panel.Rows()) {
    if (r.Name == name && r.ID != id) return true;
  }
  return false;
}

// Shows the form with its "Rename" and "Cancel" buttons; `rename` returns true when done.
void showRenameForm(App& app, const std::shared_ptr<ui::Form>& form, int width,
                    std::function<void(const std::shared_ptr<CloseFunc>&)> rename) {
  auto close = std::make_shared<CloseFunc>();
  form->AddButton("Rename", [rename, close] {
    auto run = rename;  // the button goes away with the dialog on success
    auto c = close;
    run(c);
  });
  form->AddButton("Cancel", [close] { callDetached(*close); });
  *close = app.ShowFormModal(FormModalConfig{"Rename File", "", form, width, 0, nullptr});
}

}  // namespace

void singleFieldRenameHandler(App& app, Panel& panel, const std::string& id) {
  ItemPtr item = lookUp(app, panel, id);
  if (!item) return;
  ItemMetadata md = item->GetMetadata();
  std::string prefill;
  if (md.FS) {
    prefill = md.FS->BaseName + md.FS->Ext;
  } else if (md.ZX) {
    prefill = trimSpace(ZXBytesToString(md.ZX->FileName));
    if (md.ZX->FileExt != 0 && md.ZX->FileExt != 0x20) prefill += "." + ZXCharToString(md.ZX->FileExt);
  } else {
    prefill = item->String();
  }

  auto form = std::make_shared<ui::Form>();
  auto field = form->AddInputField("New name: ", prefill, 0);
  auto target = selfOf(panel);
  App* ap = &app;
  showRenameForm(app, form, 50, [ap, target, id, field](const std::shared_ptr<CloseFunc>& close) {
    const std::string name = trimSpace(field->GetText());
    if (name.empty()) {
      ap->ShowErrorModal("Name cannot be empty");
      return;
    }
    auto* renamer = dynamic_cast<StringRenamer*>(target->GetSource().get());
    if (renamer == nullptr) {
      ap->ShowErrorModal("Renaming not supported");
      return;
    }
    auto apply = [ap, target, id, name, close] {
      // Host IDs are paths: the renamed entry is found again under its new one.
      std::string newID;
      if (target->GetType() == "filesystem") {
        auto slash = id.rfind('/');
        newID = (slash == std::string::npos ? std::string() : id.substr(0, slash)) + "/" + name;
      }
      runRename(
          *ap, target, close, name,
          [id, name](DataSource& source) { return dynamic_cast<StringRenamer&>(source).RenameItem(id, name); },
          newID);
    };
    // Replacing another file is asked first; "No" leaves the form open for another name.
    if (nameTaken(*target, id, name)) {
      ap->ShowConfirmModal(fmt::format("File {} already exists. Overwrite?", ui::EscapeTags(name)), apply,
                           true);
      return;
    }
    apply();
  });
}

void zxRenameHandler(App& app, Panel& panel, const std::string& id) {
  const auto zx = zxHeaderOf(app, panel, id);
  if (!zx) return;
  const std::string name = trimRight(ZXBytesToString(zx->FileName));
  std::string type = trimRight(ZXCharToString(zx->FileExt));
  if (type == "?") type.clear();

  auto form = std::make_shared<ui::Form>();
  auto nameField = form->AddInputField("Name: ", name, 10, 8);
  auto typeField = form->AddInputField("Ext: ", type, 3, 1);
  auto target = selfOf(panel);
  App* ap = &app;
  showRenameForm(
      app, form, 40, [ap, target, id, nameField, typeField](const std::shared_ptr<CloseFunc>& close) {
        std::array<std::uint8_t, 8> newName{};
        newName.fill(' ');
        const std::string bytes = ZXTextToBytes(nameField->GetText());
        for (std::size_t i = 0; i < newName.size() && i < bytes.size(); ++i) {
          newName[i] = static_cast<std::uint8_t>(bytes[i]);
        }
        const std::string typeBytes = ZXTextToBytes(typeField->GetText());
        const std::uint8_t letter = typeBytes.empty() ? 0x20 : static_cast<std::uint8_t>(typeBytes[0]);
        if (dynamic_cast<ZXRenamer*>(target->GetSource().get()) == nullptr) {
          ap->ShowErrorModal("Renaming not supported");
          return;
        }
        runRename(
            *ap, target, close, nameField->GetText(),
            [id, newName, letter](DataSource& source) {
              return dynamic_cast<ZXRenamer&>(source).RenameZX(id, newName, letter);
            },
            "");
      });
}

void tapRenameHandler(App& app, Panel& panel, const std::string& id) {
  const auto zx = zxHeaderOf(app, panel, id);
  if (!zx) return;
  auto form = std::make_shared<ui::Form>();
  auto field = form->AddInputField("Name: ", trimRight(ZXBytesToString(zx->FileName)), 12, 10);
  auto target = selfOf(panel);
  App* ap = &app;
  showRenameForm(app, form, 40, [ap, target, id, field](const std::shared_ptr<CloseFunc>& close) {
    std::string bytes = ZXTextToBytes(field->GetText());
    if (bytes.size() > 10) bytes.resize(10);
    if (dynamic_cast<StringRenamer*>(target->GetSource().get()) == nullptr) {
      ap->ShowErrorModal("Renaming not supported");
      return;
    }
    runRename(
        *ap, target, close, field->GetText(),
        [id, bytes](DataSource& source) { return dynamic_cast<StringRenamer&>(source).RenameItem(id, bytes); },
        "");
  });
}

}  // namespace tolvane
