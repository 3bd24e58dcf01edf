// Questions, host target names, the batch run and the completion step shared by the copy handlers.
#include "transfer/transfer_common.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <set>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "ui/tags.hpp"

namespace tolvane {

std::string TransferVerb(bool move) { return move ? "Move" : "Copy"; }

std::string CopyQuestion(const std::vector<ItemPtr>& items, const Panel& dst, bool move) {
  const std::string where = ui::EscapeTags(dst.GetPath());
  if (items.size() == 1) {
    return fmt::format("{} {} to {}?", TransferVerb(move), ui::EscapeTags(items.front()->String()), where);
  }
  return fmt::format("{} {} items to {}?", TransferVerb(move), items.size(), where);
}

std::string OverwriteQuestion(const std::vector<std::string>& names) {
  if (names.size() == 1) {
    return fmt::format("File {} already exists in destination. Overwrite?", ui::EscapeTags(names.front()));
  }
  std::string text = fmt::format("The following {} files already exist in destination:\n", names.size());
  for (const auto& n : names) text += fmt::format("- {}\n", ui::EscapeTags(n));
  text += "Overwrite them?";
  return text;
}

namespace {

// The first lines of a list and a count of the rest.
std::string cappedLines(const std::vector<std::string>& lines, const char* rest) {
  std::string out;
  const std::size_t shown = std::min(lines.size(), kMaxListedErrors);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += "\n";
    out += lines[i];
  }
  if (lines.size() > shown) out += fmt::format("\n... and {} more {}", lines.size() - shown, rest);
  return out;
}

}  // namespace

std::string ErrorSummary(const std::vector<std::string>& errors, bool move) {
  return fmt::format("Errors {} items:\n{}", move ? "moving" : "copying", cappedLines(errors, "errors"));
}

bool SamePlace(const Panel& a, const Panel& b) {
  const auto& sa = a.GetSource();
  const auto& sb = b.GetSource();
  return sa->GetType() == sb->GetType() && sa->GetPath() == sb->GetPath() &&
         sa->GetVirtualDir() == sb->GetVirtualDir();
}

std::string SafeHostName(const std::string& name) {
  if (name.empty()) return "_";
  if (name == ".") return "_";
  if (name == "..") return "__";
  std::string out = name;
  for (char& c : out) {
    if (c == '/' || c == '\0') c = '_';
  }
  return out;
}

std::string NumberedName(const std::string& name, int n) {
  const std::string ext = ExtensionOf(name);
  const std::string base = name.substr(0, name.size() - ext.size());
  return fmt::format("{}_{}{}", base, n, ext);
}

std::string JoinHostPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

Result<TargetPlan> PlanTargets(const Panel& dst, const std::vector<ItemPtr>& items,
                               const std::vector<TargetCandidate>& candidates) {
  TargetPlan plan;
  const PanelType type = dst.GetType();
  const bool host = type == "filesystem";
  const bool zip = type == "zip";
  if (!host && !zip) {
    for (const auto& c : candidates) plan.names.push_back(c.name);
    return plan;
  }

  // What the destination holds now. Names are compared exactly, in a ZIP archive as
  // on the host: the archive stores "f1.txt" beside "F1.TXT" as two entries.
  std::set<std::string> zipAny;
  std::set<std::string> zipFiles;
  const std::string dir = dst.GetPath();
  if (zip) {
    auto rows = dst.GetSource()->GetDisplayRows();
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : *rows) {
      zipAny.insert(r.Name);
      if (!r.IsDir) zipFiles.insert(r.Name);
    }
  }
  auto existsAny = [&](const std::string& n) {
    if (zip) return zipAny.contains(n);
    struct stat st {};
    return ::lstat(JoinHostPath(dir, n).c_str(), &st) == 0;
  };
  auto existsFile = [&](const std::string& n) {
    if (zip) return zipFiles.contains(n);
    struct stat st {};
    return ::stat(JoinHostPath(dir, n).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  };

  // Every name an item of the batch asks for is reserved, so that a numbered name
  // never takes the name a later item wants for itself.
  std::vector<std::string> safe;
  std::set<std::string> reserved;
  for (const auto& c : candidates) {
    safe.push_back(c.name.empty() ? "" : SafeHostName(c.name));
    if (!safe.back().empty()) reserved.insert(safe.back());
  }

  std::set<std::string> taken;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::string name = safe[i];
    if (name.empty()) {
      plan.names.emplace_back();
      continue;
    }
    bool renamed = name != candidates[i].name;
    bool numbered = false;
    if (taken.contains(name)) {
      for (int n = 2;; ++n) {
        std::string next = NumberedName(name, n);
        if (!taken.contains(next) && !reserved.contains(next) && !existsAny(next)) {
          name = std::move(next);
          break;
        }
      }
      renamed = numbered = true;
    }
    taken.insert(name);
    if (renamed) plan.notes.push_back(fmt::format("{}: saved as {}", items[i]->String(), name));
    if (!numbered && !candidates[i].isDir && existsFile(name)) plan.existing.push_back(name);
    plan.names.push_back(std::move(name));
  }
  return plan;
}

void RunTransfer(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                 std::vector<ItemPtr> items, bool move, TransferLog initial, TransferStep step) {
  const int total = static_cast<int>(items.size());
  App* ap = &app;
  ui::Application* loop = app.Application.get();
  app.RunBatchTask(move ? "Moving files" : "Copying files", total,
                   [ap, loop, src, dst, items = std::move(items), move, initial = std::move(initial),
                    step = std::move(step)](const std::function<void(int)>& progress) {
                     TransferLog log = initial;
                     for (std::size_t i = 0; i < items.size(); ++i) {
                       step(i, items[i], log);
                       progress(static_cast<int>(i + 1));
                     }
                     // Panels and dialogs belong to the UI thread; the runner closes the
                     // progress box only after this has run.
                     loop->QueueUpdateDraw([ap, src, dst, move, log = std::move(log)] {
                       CompleteTransfer(*ap, *src, *dst, move, log);
                     });
                   });
}

void CompleteTransfer(App& app, Panel& src, Panel& dst, bool move, const TransferLog& log) {
  // The source keeps its cursor row and scrolling, so a long list does not jump to the top.
  // The column scroll survives a refresh by itself.
  ui::Table& table = *src.GetTable();
  const int row = table.GetSelectedRow();
  const int offset = table.GetOffset();
  src.ClearSelection();
  (void)src.Refresh();
  table.Select(row);
  table.SetOffset(offset);

  (void)dst.Refresh();
  src.syncOtherPanels();
  dst.syncOtherPanels();

  if (!log.notes.empty()) {
    app.ShowErrorModal(
        ui::EscapeTags("Saved under other names:\n" + cappedLines(log.notes, "renamed items")));
  }
  if (!log.errors.empty()) app.ShowErrorModal(ui::EscapeTags(ErrorSummary(log.errors, move)));
}

void DeleteMovedItem(App& app, DataSource& src, const PanelItem& item, TransferLog& log) {
  if (auto st = src.DeleteItems(&app, {item.ID()}); !st) {
    log.errors.push_back(fmt::format("Failed to delete source {}: {}", item.String(), st.error().message));
  }
}

bool IsContainerOf(const SourcePtr& dst, const PanelItem& item) {
  const std::string id = item.ID();
  // Image and archive sources name the entry they live in by their virtual directory;
  // the chain ends at the host directory that holds the outermost one.
  for (SourcePtr s = dst; s && s->GetType() != "filesystem"; s = s->GetParentSource()) {
    if (s->GetVirtualDir() == id) return true;
  }
  return false;
}

}  // namespace tolvane
