// The BASIC program in a Spectrum's memory, found through the system variables.
#include "formats/basic_in_memory.hpp"

namespace tolvane {
namespace {

// The system variables end at 23733 (P_RAMT + 2); the channel information
// follows, so no program can start before.
constexpr std::uint32_t kFirstProgramAddress = 23734;
constexpr std::uint8_t kVariablesEnd = 0x80;

std::uint32_t word(ByteSpan ram, std::uint16_t address) {
  const std::size_t at = address - kRAMStart;
  return ram[at] | (ram[at + 1] << 8);
}

}  // namespace

std::optional<BasicInMemory> FindBasicInMemory(ByteSpan ram) {
  if (ram.size() < kRAM48Size) return std::nullopt;
  const std::uint32_t prog = word(ram, kSysVarPROG), vars = word(ram, kSysVarVARS),
                      eline = word(ram, kSysVarELINE);
  if (prog < kFirstProgramAddress || prog >= vars || vars >= eline) return std::nullopt;
  if (ram[eline - 1 - kRAMStart] != kVariablesEnd) return std::nullopt;
  BasicInMemory p;
  p.Address = static_cast<std::uint16_t>(prog);
  p.ProgramLength = static_cast<std::uint16_t>(vars - prog);
  p.Data.assign(ram.begin() + (prog - kRAMStart), ram.begin() + (eline - 1 - kRAMStart));
  return p;
}

}  // namespace tolvane
