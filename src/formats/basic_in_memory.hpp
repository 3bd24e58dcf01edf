// The BASIC program in a Spectrum's memory, found through the system variables.
#pragma once

#include <cstdint>
#include <optional>

#include "core/bytes.hpp"

namespace tolvane {

/// Addresses of the system variables that frame the program.
inline constexpr std::uint16_t kSysVarVARS = 23627;
inline constexpr std::uint16_t kSysVarPROG = 23635;
inline constexpr std::uint16_t kSysVarELINE = 23641;
/// The 48K of RAM seen at 0x4000-0xFFFF.
inline constexpr std::uint32_t kRAMStart = 0x4000;
inline constexpr std::size_t kRAM48Size = 49152;

/// A program as SAVE writes it: the lines, then the variables.
struct BasicInMemory {
  std::uint16_t Address = 0;        ///< PROG: where the first line is
  std::uint16_t ProgramLength = 0;  ///< VARS - PROG: the lines without the variables
  Bytes Data;                       ///< PROG up to E_LINE, without the 0x80 that ends the variables
};

/// The program of `ram` (the 48K at 0x4000) when PROG, VARS and E_LINE are
/// plausible: after the system variables, in order, at least one byte of
/// program, and the byte before E_LINE the 0x80 that ends the variables.
/// nullopt for anything else, such as a snapshot taken outside BASIC.
std::optional<BasicInMemory> FindBasicInMemory(ByteSpan ram);

}  // namespace tolvane
