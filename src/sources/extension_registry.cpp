// Extension registry lookups.
#include "sources/extension_registry.hpp"

namespace tolvane {

// A second registration under the same key replaces the first. Keys are compared exactly, so
// IsContainerName only finds factories stored under lower-case keys.
void ExtensionRegistry::Register(const std::string& ext, DataSourceFactory factory) {
  factories[ext] = std::move(factory);
}

const DataSourceFactory* ExtensionRegistry::Get(const std::string& ext) const {
  auto it = factories.find(ext);
  // The pointer points at the factory held in the map, not at a copy.
  return it == factories.end() ? nullptr : &it->second;
}

bool ExtensionRegistry::IsContainerName(const std::string& name) const {
  // Only the extension is lowered before the lookup, so "GAME.TAP" finds the factory stored under
  // the lower-case key. A name with no extension is never a container.
  auto ext = ExtensionOf(name);
  return !ext.empty() && Get(ToLowerASCII(ext)) != nullptr;
}

std::shared_ptr<ExtensionRegistry> NewExtensionRegistry() { return std::make_shared<ExtensionRegistry>(); }

Result<SourcePtr> OpenValidatedImage(const std::string& id, SourcePtr parent, const ImageKind& kind,
                                     Status (*validate)(ByteSpan),
                                     const std::function<SourcePtr(const std::string&, SourcePtr)>& make) {
  if (!parent) return Fail("no parent source to read the image through");
  auto bytes = ReadImageFile(*parent, id, kind.Format, kind.MaxBytes);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto ok = validate(*bytes); !ok) {
    return Errorf("invalid {} {}: {}", kind.Format, kind.Noun, ok.error().message);
  }
  return make(id, std::move(parent));
}

}  // namespace tolvane
