// The container formats the program opens, keyed by extension.
#pragma once

#include "sources/extension_registry.hpp"

namespace tolvane {

/// Registers the factory of every container format into the registry.
void RegisterDefaultExtensions(ExtensionRegistry& registry);

}  // namespace tolvane
