// TR-DOS files as TRD and SCL catalogues hold them: the shared record, the
// 14-byte catalogue entry head, BASIC autostart lookup and raw extraction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bytes.hpp"
#include "core/zx_chars.hpp"

namespace tolvane::trdos {

inline constexpr std::size_t kSectorSize = 256;
/// A catalogue entry counts sectors in one byte.
inline constexpr int kMaxFileSectors = 255;
inline constexpr std::size_t kMaxFileBytes = kMaxFileSectors * kSectorSize;  // 65280
/// AutostartLine value meaning "no autostart line".
inline constexpr std::uint16_t kNoAutostart = 0x8000;
/// Size of the part of a catalogue entry that TRD and SCL share.
inline constexpr std::size_t kEntryHeadSize = 14;

/// One file of a TR-DOS catalogue with its sectors.
struct File {
  std::array<std::uint8_t, 10> FileName{};  ///< 8 catalogue bytes, then two zero bytes
  std::uint8_t FileExt = 0;                 ///< type letter ('B', 'C', 'D', '#', ...)
  std::uint16_t Start = 0;
  std::uint16_t Length = 0;
  std::uint16_t AutostartLine = kNoAutostart;
  Bytes Data;  ///< whole sectors, padding included
  /// Bytes at the end of Data that an image cut short does not hold; they read as zeros.
  std::size_t Missing = 0;
};

/// Sector count of a data part: whole sectors, at most 255.
int SectorCount(std::size_t dataLength);

/// The catalogue entry's name, type, start, length and sector count
/// (bytes 0-13 of a TRD entry, the whole of an SCL entry) written to p.
void PutEntryHead(std::uint8_t* p, const File& f, int sectors);

/// Name, type, start and length read from a 14-byte entry head; Data stays empty.
/// The caller guarantees that head holds at least 14 bytes.
File ReadEntryHead(ByteSpan head);

/// The bytes a BASIC program really occupies: its start field holds program +
/// variables and its length field the program alone, so the larger of the two.
/// For any other type the length field.
std::size_t ProgramExtent(std::uint8_t type, std::uint16_t start, std::uint16_t length);

/// The autostart line of a 'B' file: the word after the 0x80 0xAA marker that
/// follows the program and its variables; kNoAutostart when there is none.
std::uint16_t FindAutostartLine(ByteSpan data, std::uint8_t type, std::uint16_t start, std::uint16_t length);

/// The host-file form of a file's data: without sector padding (and without the
/// autostart marker of a 'B' file) when only zero bytes follow the file's bytes,
/// otherwise (and for data longer than 65535 bytes) the whole data unchanged.
Bytes ExtractRawData(ByteSpan data, std::uint8_t type, std::uint16_t start, std::uint16_t length);


/// A file's display name: its 8 name bytes as text without surrounding spaces,
/// then "." and the type letter as text (GAME.B).
std::string DisplayName(const File& f);

}  // namespace tolvane::trdos
