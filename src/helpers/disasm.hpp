// Z80 disassembler: machine code at an origin address to an assembler listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

/// The listing of a block: "org", then a label line before every instruction
/// that a jump, call, relative jump or memory operand of the block refers to,
/// then one indented line per instruction. Numbers are "#%02x"/"#%04x" when
/// `hex` is set, decimal otherwise; bytes that are no instruction come out as
/// "defb" lines. Linear in the size of the block.
std::string Disassemble(std::span<const std::uint8_t> data, std::uint16_t origin, bool hex);

/// A listing with an index of its lines, so that a viewer can show any line
/// of a large listing without scanning the text.
struct DisasmListing {
  std::string text;
  /// Offset in `text` of the first byte of each line; a line runs up to (not
  /// including) its "\n".
  std::vector<std::size_t> lineStarts;

  [[nodiscard]] std::size_t LineCount() const { return lineStarts.size(); }
  /// Line i without its "\n"; i must be below LineCount().
  [[nodiscard]] std::string_view Line(std::size_t i) const;
};

/// The same text as Disassemble, with its line index built on the way.
DisasmListing DisassembleListing(std::span<const std::uint8_t> data, std::uint16_t origin, bool hex);

/// The lines of a listing made one at a time: the walks over the block that
/// find instruction starts and labels run at construction (linear in the
/// block; three bits per byte of the block and a line count per 64 bytes
/// are kept), the text of a line only when asked.
/// The lines are those of DisassembleListing, the empty one after the final
/// line break included. The block must outlive the object.
class DisasmLines {
 public:
  DisasmLines(std::span<const std::uint8_t> data, std::uint16_t origin, bool hex);
  ~DisasmLines();
  DisasmLines(const DisasmLines&) = delete;
  DisasmLines& operator=(const DisasmLines&) = delete;

  [[nodiscard]] std::size_t LineCount() const;
  /// Appends line i (below LineCount) without its "\n" to `out`.
  void Line(std::size_t i, std::string& out) const;
  /// Hands lines first to last - 1 to `fn` in order, each made as it comes
  /// (its text valid during the call), until fn returns true; cheaper per line
  /// than Line. With a `needle`, lines that cannot hold it (ASCII letters in
  /// either case) may be passed over without being made: a search that finds
  /// nothing makes few lines.
  void Visit(std::size_t first, std::size_t last,
             const std::function<bool(std::size_t, std::string_view)>& fn,
             std::string_view needle = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The address typed by a user: "#c000", "0xc000", "c000h" (any case) or
/// decimal "49152", with white space around allowed; nullopt when the text is
/// no number of its base or is above 65535.
std::optional<std::uint16_t> ParseAddress(std::string_view text);

/// One decoded opcode: an upper-case template with the placeholders "%d",
/// "%nn", "%rel", "%disp" and "%dn" for operand bytes, and the length in bytes
/// including prefixes and operands. A length of 0 or an empty template means
/// that the bytes are no instruction.
struct z80Opcode {
  std::string_view mnemonic;
  int length = 0;
};

/// Opcodes without a prefix; the four prefixes CB, DD, ED and FD give length 0.
z80Opcode decodeBaseOpcode(std::uint8_t op);
/// The opcode after CB (always an instruction, length 2).
std::string_view decodeCBOpcode(std::uint8_t op);
/// The opcode after ED (length 0 for the bytes that are no instruction).
z80Opcode decodeEDOpcode(std::uint8_t op);
/// The opcode after a DD or FD prefix. CB gives "IX_CB"/"IY_CB" with length 4:
/// the DD CB d op form, whose opcode byte decodeIndexCBOpcode reads.
z80Opcode decodeIndexInstruction(std::uint8_t prefix, std::uint8_t op);
/// The opcode after DD CB d or FD CB d for the register "IX" or "IY"; empty for
/// the undocumented forms that also copy the result into a register.
std::string_view decodeIndexCBOpcode(std::string_view indexRegister, std::uint8_t op);

}  // namespace tolvane
