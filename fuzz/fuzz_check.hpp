// Shared helpers of the fuzz targets: a check that aborts (so libFuzzer keeps the
// input as a crash) and the test for host names made from container bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Aborts with the failed condition when a property that must hold does not.
#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace tolvane::fuzz {

/// Whether a host name made from container bytes stays one entry of the directory it is joined to.
inline bool IsSingleEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace tolvane::fuzz
