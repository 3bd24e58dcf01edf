// The ways a host folder matches names.
#include "fs/host_names.hpp"

#include <dirent.h>

#include "sources/datasource.hpp"

namespace tolvane {

namespace {

// Adds a slash only when `dir` lacks one at its end, so "/tmp/" and "/tmp" both give "/tmp/a" for
// "a"; an empty `dir` gives "/a".
std::string joined(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

class KernelNames : public HostNames {
 public:
  std::string Locate(const std::string& dir, const std::string& name) const override { return joined(dir, name); }
};

class CaseFoldingNames : public HostNames {
 public:
  // Reads the folder once and takes the first entry, in readdir order, whose ASCII-lowercased name
  // equals the lowercased `name`: "game.trd" on disk answers a request for "GAME.TRD". With no
  // match, or a folder that cannot be opened, the name is joined as given.
  std::string Locate(const std::string& dir, const std::string& name) const override {
    const std::string want = ToLowerASCII(name);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return joined(dir, name);
    std::string found = name;
    while (dirent* e = ::readdir(d)) {
      if (ToLowerASCII(e->d_name) == want) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(d);
    return joined(dir, found);
  }
};

}  // namespace

std::shared_ptr<const HostNames> KernelHostNames() {
  // Built on the first call and then shared by every caller, since the view holds no state.
  static const auto names = std::make_shared<const KernelNames>();
  return names;
}

std::shared_ptr<const HostNames> CaseFoldingHostNames() { return std::make_shared<const CaseFoldingNames>(); }

}  // namespace tolvane
