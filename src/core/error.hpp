// Error values: every operation that can fail returns Result<T> or Status.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace tolvane {

/// A failure with a message meant for the user (lower case, no final stop).
struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

/// Result of an operation that yields nothing but may fail.
using Status = std::expected<void, Error>;

/// Builds an unexpected Error from an fmt format string.
template <class... Args>
[[nodiscard]] std::unexpected<Error> Errorf(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected(Error{fmt::format(f, std::forward<Args>(args)...)});
}

/// An unexpected Error holding exactly this message.
[[nodiscard]] inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

/// Success for a Status.
[[nodiscard]] inline Status Ok() { return {}; }

}  // namespace tolvane
