// How a host folder matches the name of an entry to the entry itself.
#pragma once

#include <memory>
#include <string>

namespace tolvane {

/// Where a write into a host folder puts an entry of a given name. On a real folder the
/// kernel matches names (exactly on most Linux file systems, ignoring case on FAT, exFAT,
/// SMB shares and macOS volumes), so the path is simply the folder and the name. The
/// case-folding view acts out a folder that ignores case on an ordinary one: a name
/// that matches an entry there but for ASCII case means that entry.
class HostNames {
 public:
  virtual ~HostNames() = default;
  /// The path of the entry `name` of the folder `dir`.
  virtual std::string Locate(const std::string& dir, const std::string& name) const = 0;
};

/// `dir` joined with `name`: the kernel decides what the name means.
std::shared_ptr<const HostNames> KernelHostNames();

/// Names that differ only in ASCII case are one name.
std::shared_ptr<const HostNames> CaseFoldingHostNames();

}  // namespace tolvane
