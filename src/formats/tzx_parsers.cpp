// TZX block parsers, one per known block ID.
#include "formats/tzx_parsers.hpp"

#include "core/zx_chars.hpp"

namespace tolvane {

namespace {

// T-states per millisecond, the divisor that turns pulse and sample timings into playing time:
// 7000 T-states come out as 2 ms, and the integer division drops any remainder.
constexpr std::int64_t kTStatesPerMs = 3500;

// Gives zero rather than a wrapped-around huge count when `off` lies past the end, so `has` fails
// instead of passing.
std::size_t remaining(ByteSpan file, std::size_t off) { return off <= file.size() ? file.size() - off : 0; }

// Zero bytes at the very end of the file still pass, so `off == file.size()` with `n == 0` is
// accepted.
bool has(ByteSpan file, std::size_t off, std::size_t n) { return remaining(file, off) >= n; }

std::unexpected<Error> eof() { return std::unexpected(ioErr()); }

// The text of a stated-length string, empty when it runs past the end of the file
// (the caller's bounds check then fails the block).
std::string textAt(ByteSpan file, std::size_t off, std::size_t len) {
  if (!has(file, off, len)) return {};
  return ToString(file.subspan(off, len));
}

// Details empty and duration 0; with the default framing of 0 every body byte counts as editable.
TZXBlockInfo fixed(std::int64_t length, std::string name, std::int64_t framing = 0) {
  return {length, 0, {}, std::move(name), framing};
}

// A block whose contents hold lengths of their own: no byte of its body may be edited.
TZXBlockInfo framedWhole(std::int64_t length, std::string name) { return fixed(length, std::move(name), length); }

// Body: 2-byte pause, 2-byte length n, then n bytes of tape data; the framing of 4 keeps pause and
// length fixed.
Result<TZXBlockInfo> parseStandardDataBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 4)) return eof();
  const std::int64_t pause = LE16(file, off);
  const std::int64_t n = LE16(file, off + 2);
  TZXBlockInfo info{4 + n, 0, {}, "Standard Data", 4};
  const std::size_t data = off + 4;
  // A 19-byte block whose first byte is 0 counts as a header; the 19-byte check guards the 10-byte
  // read at `data + 2`, after the flag and the byte that follows it.
  if (n == 19 && has(file, data, 19) && file[data] == 0x00) {
    info.DurationMs = pause + 5055;
    info.Details = "Header: " + ZXBytesToString(file.subspan(data + 2, 10));
  } else {
    // Example: pause 1000 and n = 1000 give 1000 + 2000 + 29000 / 10 = 5900 ms.
    info.DurationMs = pause + 2000 + n * 29 / 10;
    // The bytes between flag and checksum, in tzxlist's words.
    if (n >= 2) info.Details = fmt::format("Datablock length: {}", n - 2);
  }
  return info;
}

// The 3-byte length sits at body offset 15 and the pause at 13; for example pause 1000 and n = 100
// give 1000 + 200 = 1200 ms.
Result<TZXBlockInfo> parseTurboDataBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 18)) return eof();
  const std::int64_t n = LE24(file, off + 15);
  return TZXBlockInfo{18 + n, LE16(file, off + 13) + 2 * n, {}, "Turbo Data", 18};
}

// No error when the file ends inside the 4 fixed bytes: the length stays 4 and the duration stays
// 0.
Result<TZXBlockInfo> parsePureToneBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  TZXBlockInfo info = fixed(4, "Pure Tone");
  if (has(file, off, 4)) {
    // Widening to 64 bits before multiplying keeps a product of two 16-bit fields, up to about
    // 4.29e9, from overflowing `int`.
    info.DurationMs = std::int64_t{LE16(file, off)} * LE16(file, off + 2) / kTStatesPerMs;
  }
  return info;
}

// A count byte, then that many 2-byte values: a count of 3 gives a body of 7. Only the count byte
// is framing.
Result<TZXBlockInfo> parsePulseSequenceBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 1)) return eof();
  return fixed(1 + 2 * std::int64_t{file[off]}, "Pulse Sequence", 1);
}

// The 3-byte length sits at body offset 7 and the pause at 5; the 10 fixed bytes are framing.
Result<TZXBlockInfo> parsePureDataBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 10)) return eof();
  const std::int64_t n = LE24(file, off + 7);
  return TZXBlockInfo{10 + n, LE16(file, off + 5) + 2 * n, {}, "Pure Data", 10};
}

// Each data byte holds 8 samples: 79 T-states per sample over 3500 bytes gives 79 * 3500 * 8 /
// 3500 = 632 ms, plus the pause.
Result<TZXBlockInfo> parseDirectRecordingBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 8)) return eof();
  const std::int64_t tPerSample = LE16(file, off);
  const std::int64_t pause = LE16(file, off + 2);
  const std::int64_t n = LE24(file, off + 5);
  return TZXBlockInfo{8 + n, tPerSample * n * 8 / kTStatesPerMs + pause, {}, "Direct Recording", 8};
}

// Blocks whose body is a 4-byte length of the rest followed by that many bytes.
Result<TZXBlockInfo> lengthPrefixed(ByteSpan file, std::size_t off, const char* name) {
  if (!has(file, off, 4)) return eof();
  // The sum is formed in 64 bits, so a stated length near the 32-bit maximum plus 4 cannot wrap.
  return fixed(4 + std::int64_t{LE32(file, off)}, name, 4);
}

Result<TZXBlockInfo> parseC64ROMDataBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  return lengthPrefixed(file, off, "C64 ROM Data");
}

Result<TZXBlockInfo> parseC64TurboDataBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  return lengthPrefixed(file, off, "C64 Turbo Data");
}

Result<TZXBlockInfo> parseCSWRecordingBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  return lengthPrefixed(file, off, "CSW Recording");
}

Result<TZXBlockInfo> parseGeneralizedDataBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 4)) return eof();
  // Framing equals the length, so an edit may change none of its bytes.
  return framedWhole(4 + std::int64_t{LE32(file, off)}, "Generalized Data");
}

Result<TZXBlockInfo> parseSetSignalLevelBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  return lengthPrefixed(file, off, "Set Signal Level");
}

Result<TZXBlockInfo> parseKansasCityBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  return lengthPrefixed(file, off, "Kansas City Standard");
}

Result<TZXBlockInfo> parsePauseBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 2)) return eof();
  const std::int64_t pause = LE16(file, off);
  // The only parser that fills Details from a number; the pause is the whole duration.
  return TZXBlockInfo{2, pause, fmt::format("{} ms", pause), "Pause"};
}

Result<TZXBlockInfo> parseGroupStartBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 1)) return eof();
  const std::size_t len = file[off];
  // The length counts the stated text even when `textAt` returns empty because the text runs past
  // the end.
  return TZXBlockInfo{1 + static_cast<std::int64_t>(len), 0, textAt(file, off + 1, len), "Group Start", 1};
}

// Parsers that read no field make no bounds check; the size comes from the block kind alone.
Result<TZXBlockInfo> parseGroupEndBlock(ByteSpan, std::size_t, std::uint8_t) { return fixed(0, "Group End"); }

Result<TZXBlockInfo> parseJumpBlock(ByteSpan, std::size_t, std::uint8_t) { return fixed(2, "Jump"); }

Result<TZXBlockInfo> parseLoopStartBlock(ByteSpan, std::size_t, std::uint8_t) {
  return fixed(2, "Loop Start");
}

Result<TZXBlockInfo> parseLoopEndBlock(ByteSpan, std::size_t, std::uint8_t) { return fixed(0, "Loop End"); }

Result<TZXBlockInfo> parseCallSequenceBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 2)) return eof();
  // A 2-byte count, then 2 bytes per entry: a count of 2 gives a body of 6.
  return fixed(2 + 2 * std::int64_t{LE16(file, off)}, "Call Sequence", 2);
}

Result<TZXBlockInfo> parseReturnBlock(ByteSpan, std::size_t, std::uint8_t) { return fixed(0, "Return"); }

Result<TZXBlockInfo> parseSelectBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 2)) return eof();
  // Its contents hold lengths of their own, so the whole body is framing, as with Archive Info.
  return framedWhole(2 + std::int64_t{LE16(file, off)}, "Select Block");
}

// Framing covers all 4 body bytes, so nothing in this block is editable.
Result<TZXBlockInfo> parseStop48KBlock(ByteSpan, std::size_t, std::uint8_t) { return fixed(4, "Stop 48K", 4); }

Result<TZXBlockInfo> parseTextInfoBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 1)) return eof();
  const std::size_t len = file[off];
  return TZXBlockInfo{1 + static_cast<std::int64_t>(len), 0, textAt(file, off + 1, len), "Text Info", 1};
}

Result<TZXBlockInfo> parseMessageBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 2)) return eof();
  // The text length is the second body byte; the 2-byte check covers reading it. A length of 10
  // gives a body of 12.
  return fixed(2 + std::int64_t{file[off + 1]}, "Message", 2);
}

Result<TZXBlockInfo> parseArchiveInfoBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 2)) return eof();
  return framedWhole(2 + std::int64_t{LE16(file, off)}, "Archive Info");
}

Result<TZXBlockInfo> parseHardwareTypeBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 1)) return eof();
  // A count byte, then 3 bytes per entry: a count of 2 gives a body of 7.
  return fixed(1 + 3 * std::int64_t{file[off]}, "Hardware Type", 1);
}

Result<TZXBlockInfo> parseEmulationInfoBlock(ByteSpan, std::size_t, std::uint8_t) {
  // The framing of 0 leaves all 8 bytes editable.
  return fixed(8, "Emulation Info");
}

// A 16-byte identification string, then a 4-byte length of the custom data.
Result<TZXBlockInfo> parseCustomInfoBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 20)) return eof();
  // A stated length of 100 gives a body of 120, with the 20 fixed bytes as framing.
  return fixed(20 + std::int64_t{LE32(file, off + 16)}, "Custom Info", 20);
}

Result<TZXBlockInfo> parseSnapshotBlock(ByteSpan file, std::size_t off, std::uint8_t) {
  if (!has(file, off, 4)) return eof();
  // The 3-byte length is read from body offset 1, after the first body byte; the 4 bytes up to it
  // are framing.
  return fixed(4 + std::int64_t{LE24(file, off + 1)}, "Snapshot", 4);
}

// Framing equals the 9-byte length, so the block cannot be edited.
Result<TZXBlockInfo> parseMergeBlock(ByteSpan, std::size_t, std::uint8_t) { return framedWhole(9, "Merge"); }

}  // namespace

// Every short-field failure in these parsers shares this one message.
Error ioErr() { return Error{"unexpected end of file"}; }

const std::map<std::uint8_t, tzxBlockParser>& tzxParsers() {
  // A function-local static is built once, on the first call, and after that only read.
  static const std::map<std::uint8_t, tzxBlockParser> parsers = {
      {0x10, parseStandardDataBlock},    {0x11, parseTurboDataBlock},     {0x12, parsePureToneBlock},
      {0x13, parsePulseSequenceBlock},   {0x14, parsePureDataBlock},      {0x15, parseDirectRecordingBlock},
      {0x16, parseC64ROMDataBlock},      {0x17, parseC64TurboDataBlock},  {0x18, parseCSWRecordingBlock},
      {0x19, parseGeneralizedDataBlock}, {0x20, parsePauseBlock},         {0x21, parseGroupStartBlock},
      {0x22, parseGroupEndBlock},        {0x23, parseJumpBlock},          {0x24, parseLoopStartBlock},
      {0x25, parseLoopEndBlock},         {0x26, parseCallSequenceBlock},  {0x27, parseReturnBlock},
      {0x28, parseSelectBlock},          {0x2A, parseStop48KBlock},       {0x2B, parseSetSignalLevelBlock},
      {0x30, parseTextInfoBlock},        {0x31, parseMessageBlock},       {0x32, parseArchiveInfoBlock},
      {0x33, parseHardwareTypeBlock},    {0x34, parseEmulationInfoBlock}, {0x35, parseCustomInfoBlock},
      {0x40, parseSnapshotBlock},        {0x4B, parseKansasCityBlock},    {0x5A, parseMergeBlock},
  };
  return parsers;
}

Result<TZXBlockInfo> parseUnknownBlock(std::uint8_t id, ByteSpan file, std::size_t off, std::uint8_t major) {
  // A file with major version 0 cannot be walked past an ID it does not know, so the whole parse
  // stops here.
  if (major == 0) return Errorf("unknown block ID {:02X} and major version < 1.00", id);
  if (!has(file, off, 4)) return eof();
  // Example: a stated length of 12 gives a body of 16; its 4 length bytes are framing.
  return fixed(4 + std::int64_t{LE32(file, off)}, "Unknown", 4);
}


}  // namespace tolvane
