// An archive opened with libzip whose new version goes into a file of ours.
#pragma once

#include <zip.h>

#include <string>

#include "core/error.hpp"

namespace tolvane {

/// Opens an archive for changes. The archive is read from `readFd` (taken over and
/// closed when the archive is; -1 opens a new, empty archive), and `zip_close`
/// writes the new archive into `writeFd` (from its start, cut to its length) instead
/// of a temporary file of libzip's own, so the caller chooses where the new
/// version lives and how it is put in place. `zip_close` writes nothing when nothing
/// changed: `*written` tells, once it returned. Fails with "open zip %s: <reason>",
/// naming `shown`.
Result<zip_t*> OpenArchiveInto(int readFd, int writeFd, bool* written, const std::string& shown);

}  // namespace tolvane
