// Planning a copy or move: where each item lands, which items may not go, and the outcome log.
#pragma once

#include <string>
#include <vector>

#include "core/error.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// At most this many lines of a list are shown in a summary.
inline constexpr std::size_t kMaxListedErrors = 5;

/// The first kMaxListedErrors lines, then "... and %d more <rest>".
std::string CappedLines(const std::vector<std::string>& lines, const char* rest);

/// "Errors %s items:\n%s" with at most five lines and "... and %d more errors", as plain text.
std::string ErrorSummary(const std::vector<std::string>& errors, bool move);

/// True when both host paths name one file or folder (same device and inode; the same
/// spelling when either cannot be examined).
bool SameHostFile(const std::string& a, const std::string& b);

/// True when both sources show the same kind and place inside a container, and their
/// host paths name the same folder or file (a symbolic link and its target are one place).
bool SamePlace(const DataSource& a, const DataSource& b);

/// True when the item of `src` holds the destination at any depth of its chain of
/// sources (an archive or image moved into its own inside would delete the destination).
bool IsContainerOf(const SourcePtr& dst, const DataSource& src, const PanelItem& item);

/// True when the item is a folder and the destination lies in it or below it, so a copy
/// would walk into its own copy (and a move delete it with its source).
bool IsDirectoryIntoItself(const DataSource& src, const DataSource& dst, const PanelItem& item);

/// A name made from image data turned into one entry of a host directory:
/// '/' and NUL become '_', an empty name becomes "_", "." and ".." become "_" and "__".
std::string SafeHostName(const std::string& name);

/// The name with "_N" put before its extension ("Raw Data_2.Raw Data").
std::string NumberedName(const std::string& name, int n);

/// Joins a directory and a name with one slash.
std::string JoinHostPath(const std::string& dir, const std::string& name);

/// How an item would be named without the destination in view (may be "" to skip),
/// and whether it is a directory.
struct TargetCandidate {
  std::string name;
  bool isDir = false;
};

/// The items' own names.
std::vector<TargetCandidate> OwnNames(const std::vector<ItemPtr>& items);

/// Where each item of a batch lands in a host directory or ZIP archive.
struct TargetPlan {
  /// One name per item, in item order; "" for items that are skipped.
  std::vector<std::string> names;
  /// Names of non-directory items that already exist in the destination, in item order.
  std::vector<std::string> existing;
  /// "%s: saved as %s" for every item whose name had to be changed.
  std::vector<std::string> notes;
};

/// Plans the names for a host ("filesystem") or "zip" destination: unsafe names are
/// made safe, later items whose name an earlier item of the batch already takes get a
/// numbered name that is free in the destination, and pre-existing names are listed.
/// For any other destination the names are the candidates unchanged. Fails when a
/// ZIP destination cannot be listed.
Result<TargetPlan> PlanTargets(DataSource& dst, const std::vector<ItemPtr>& items,
                               const std::vector<TargetCandidate>& candidates);

/// Collected outcome of a batch.
struct TransferLog {
  std::vector<std::string> errors;
  std::vector<std::string> notes;
};

/// After a successful import on a move: deletes the item from the source and records a failure.
void DeleteMovedItem(DataSource& src, const PanelItem& item, TransferLog& log);

}  // namespace tolvane
