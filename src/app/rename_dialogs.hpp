// The rename dialogs: which form renames an item in each kind of panel.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

class App;
class Panel;

/// Renames the item with this ID in the panel; shows its own dialogs and errors.
using RenameHandler = std::function<void(App& app, Panel& panel, const std::string& id)>;

class RenameRegistry {
 public:
  void Register(const PanelType& type, RenameHandler handler);
  /// The handler for the kind of panel; empty when there is none.
  RenameHandler Get(const PanelType& type) const;

 private:
  std::map<PanelType, RenameHandler> handlers;
};

std::shared_ptr<RenameRegistry> NewRenameRegistry();

/// Host directories and ZIP archives: one free-form field; TRD and SCL: 8-character
/// name and one-letter type; TAP: 10-character name.
void RegisterDefaultRenameHandlers(RenameRegistry& registry);

/// One "New name: " field; the source must be a StringRenamer.
void singleFieldRenameHandler(App& app, Panel& panel, const std::string& id);
/// "Name: " (8) and "Ext: " (1) for TR-DOS files; the source must be a ZXRenamer.
void zxRenameHandler(App& app, Panel& panel, const std::string& id);
/// "Name: " (10) for tape files; the source must be a StringRenamer.
void tapRenameHandler(App& app, Panel& panel, const std::string& id);

}  // namespace tolvane
