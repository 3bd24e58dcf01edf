// SCL archives: "SINCLAIR", a file count, 14-byte entries, the files' sectors
// back to back and a 32-bit byte-sum checksum.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"
#include "formats/trdos_file.hpp"

namespace tolvane {

/// An SCL file count is one byte.
inline constexpr int kSCLMaxFiles = 255;

/// The total length that the count and the entries' sector counts call for.
/// Fails as the first two checks of ValidateSCL (the count, then the catalogue).
Result<std::size_t> calculateSCLExpectedLength(ByteSpan data);

/// Length, signature and checksum checks, in that order. An archive cut short after
/// its catalogue passes: it has no checksum left to check.
Status ValidateSCL(ByteSpan data);

/// The files of a valid archive in catalogue order. In an archive cut short, a file
/// that reaches past its end says how many bytes it lacks (`Missing`).
Result<std::vector<trdos::File>> ParseSCL(ByteSpan data);

/// True for an archive that ends before the length its catalogue calls for.
bool SCLIsCut(ByteSpan data);

/// Fails with "too many files: %d (max 255)" when an archive cannot list that many files.
Status CheckSCLFileCount(std::size_t files);

/// A complete archive holding the files in list order.
Result<Bytes> BuildSCL(std::span<const trdos::File> files);

}  // namespace tolvane
