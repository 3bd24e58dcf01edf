// Shared helpers of the fuzz targets: the entry point of a target, a check that
// aborts (so libFuzzer keeps the input as a crash) and the test for host names made
// from container bytes.
//
// A target is written as
//
//     TOLVANE_FUZZ_TARGET(name) { ... use data and size ... return 0; }
//
// In a libFuzzer build that is `LLVMFuzzerTestOneInput`. With TOLVANE_FUZZ_REPLAY
// defined (the plain replay test, which links every target into one program) it is a
// function registered under `name`, and a violated property throws instead of
// aborting, so the test can name the target and the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace tolvane::fuzz {

using TargetFn = int (*)(const std::uint8_t* data, std::size_t size);

/// Every target linked into the program, by name (replay builds only).
inline std::map<std::string, TargetFn>& Targets() {
  static std::map<std::string, TargetFn> targets;
  return targets;
}

inline bool RegisterTarget(const char* name, TargetFn fn) {
  Targets()[name] = fn;
  return true;
}

/// Thrown by FUZZ_CHECK in replay builds.
struct PropertyViolated : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Whether a host name made from container bytes stays one entry of the directory it is joined to.
inline bool IsSingleEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace tolvane::fuzz

#ifdef TOLVANE_FUZZ_REPLAY

#define TOLVANE_FUZZ_TARGET(name)                                                                  \
  static int name##_fuzz_one(const std::uint8_t* data, std::size_t size);                          \
  [[maybe_unused]] static const bool name##_fuzz_registered =                                      \
      ::tolvane::fuzz::RegisterTarget(#name, name##_fuzz_one);                                     \
  static int name##_fuzz_one(const std::uint8_t* data, std::size_t size)

#define FUZZ_CHECK(cond)                                                                           \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      throw ::tolvane::fuzz::PropertyViolated(std::string(__FILE__) + ":" + std::to_string(__LINE__) + \
                                              ": property violated: " #cond);                      \
    }                                                                                              \
  } while (0)

#else

#define TOLVANE_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)

// Aborts with the failed condition when a property that must hold does not.
#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

#endif
