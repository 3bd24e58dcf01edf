// Bounds-checked reads for ByteCursor.
#include "core/bytes.hpp"

namespace tolvane {

// Each read checks Remaining() before touching the data, so a failed read leaves pos_ unchanged
// and reports "EOF".
Result<std::uint8_t> ByteCursor::U8() {
  if (Remaining() < 1) return Fail("EOF");
  return data_[pos_++];
}

Result<std::uint16_t> ByteCursor::U16() {
  if (Remaining() < 2) return Fail("EOF");
  auto v = LE16(data_, pos_);
  pos_ += 2;
  return v;
}

// Three bytes, lowest first: 01 02 03 give 0x030201.
Result<std::uint32_t> ByteCursor::U24() {
  if (Remaining() < 3) return Fail("EOF");
  auto v = LE24(data_, pos_);
  pos_ += 3;
  return v;
}

Result<std::uint32_t> ByteCursor::U32() {
  if (Remaining() < 4) return Fail("EOF");
  auto v = LE32(data_, pos_);
  pos_ += 4;
  return v;
}

Result<ByteSpan> ByteCursor::Take(std::size_t n) {
  if (Remaining() < n) return Fail("EOF");
  // The result is a view into the cursor's own data, valid only while that data lives.
  auto s = data_.subspan(pos_, n);
  pos_ += n;
  return s;
}

Status ByteCursor::Skip(std::size_t n) {
  if (Remaining() < n) return Fail("EOF");
  pos_ += n;
  return Ok();
}

Status ByteCursor::Seek(std::size_t pos) {
  // A position equal to the size is allowed and leaves nothing to read; only a position past it
  // fails.
  if (pos > data_.size()) return Fail("EOF");
  pos_ = pos;
  return Ok();
}

}  // namespace tolvane
