// ListingSource: offsets and text ranges, the whole-text source, and lines made on demand.
#include "viewers/listing_source.hpp"

#include <algorithm>
#include <cstring>

#include "helpers/encoding.hpp"

namespace tolvane {

namespace {

// Lines made on demand that are kept between events.
constexpr std::size_t kKeptLines = 4096;

}  // namespace

// The offset just past the last line's text; the listing must have at least one line.
std::size_t ListingSource::End() {
  const std::size_t last = LineCount() - 1;
  return LineStart(last) + Line(last).size();
}

// Each end is clamped into its line, so an offset inside a line break adds nothing; for
// StringListing lines "ab" and "cd" starting at 0 and 3, Text(1, 4) gives "b\nc".
std::string ListingSource::Text(std::size_t from, std::size_t to) {
  std::string out;
  if (from >= to) return out;
  const std::size_t first = LineOf(from);
  const std::size_t last = LineOf(to);
  for (std::size_t line = first; line <= last; ++line) {
    const std::size_t start = LineStart(line);
    const std::string_view text = Line(line);
    const std::size_t a = line == first ? std::min(from - start, text.size()) : 0;
    const std::size_t b = line == last ? std::min(to - start, text.size()) : text.size();
    if (b > a) out.append(text.substr(a, b - a));
    // The line break is inside the range when the range goes on past the line.
    if (line != last) out += '\n';
  }
  return out;
}

void ListingSource::Visit(std::size_t first, std::size_t count, bool forward, const LineVisitor& fn,
                          std::string_view needle) {
  const std::size_t lines = LineCount();
  // Wraps a starting line past the end; the listing needs at least one line for this modulo.
  first %= lines;
  // Whole rounds, then the part of a round from `first` on (forwards) or back
  // from it (backwards), split where it wraps.
  while (count > 0) {
    // Each pass covers at most one round, and a visitor returning true ends the whole visit. With
    // 10 lines, starting at 8 and visiting 5 forward goes 8, 9, then 0, 1, 2; starting at 1 and
    // visiting 3 backward goes 1, 0, then 9.
    const std::size_t n = std::min(count, lines);
    count -= n;
    if (forward) {
      const std::size_t a = std::min(n, lines - first);
      if (visitRange(first, first + a, true, fn, needle)) return;
      if (a < n && visitRange(0, n - a, true, fn, needle)) return;
      first = (first + n) % lines;
    } else {
      const std::size_t a = std::min(n, first + 1);
      if (visitRange(first + 1 - a, first + 1, false, fn, needle)) return;
      if (a < n && visitRange(lines - (n - a), lines, false, fn, needle)) return;
      first = (first + lines - n % lines) % lines;
    }
  }
}

// The needle is unused here; lines come through Line, so GeneratedListing overrides this to avoid
// filling its cache.
bool ListingSource::visitRange(std::size_t first, std::size_t last, bool forward, const LineVisitor& fn,
                               std::string_view) {
  for (std::size_t k = 0; k < last - first; ++k) {
    const std::size_t line = forward ? first + k : last - 1 - k;
    if (fn(line, Line(line))) return true;
  }
  return false;
}

// A line starts at 0 and after each '\n', so text ending in '\n' gets an empty last line.
StringListing::StringListing(std::string text) : text_(std::move(text)) {
  starts_.push_back(0);
  const char* base = text_.data();
  const char* end = base + text_.size();
  for (const char* p = base; p < end;) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) break;
    p = static_cast<const char*>(nl) + 1;
    starts_.push_back(static_cast<std::size_t>(p - base));
  }
}

StringListing::StringListing(std::string text, std::vector<std::size_t> lineStarts)
    : text_(std::move(text)), starts_(std::move(lineStarts)) {
  if (starts_.empty()) starts_.push_back(0);
  // Keeps the same rule as the other constructor: a text ending in '\n' gets an empty last line
  // even when the given starts stop short of it.
  if (!text_.empty() && text_.back() == '\n' && starts_.back() != text_.size()) starts_.push_back(text_.size());
}

std::size_t StringListing::LineOf(std::size_t offset) const {
  // The last start at or before the offset; an offset on a '\n' belongs to the line that the break
  // ends.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::string_view StringListing::Line(std::size_t line) {
  const std::size_t s = starts_[line];
  // Ends one before the next start, leaving the '\n' out of the line.
  const std::size_t e = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
  return std::string_view(text_).substr(s, e - s);
}

// Made lines are kept in made_, so the returned view stays valid until Trim clears them.
std::string_view GeneratedListing::Line(std::size_t line) {
  auto it = made_.find(line);
  if (it == made_.end()) {
    std::string text;
    makeLine(line, text);
    it = made_.emplace(line, std::move(text)).first;
  }
  return it->second;
}

void GeneratedListing::Trim() {
  // Drops all kept lines at once when there are more than 4096, so no view returned by Line may be
  // held across a Trim.
  if (made_.size() > kKeptLines) made_.clear();
}

// Bypasses the cache and reuses one buffer, so a long search leaves made_ untouched.
bool GeneratedListing::visitRange(std::size_t first, std::size_t last, bool forward, const LineVisitor& fn,
                                  std::string_view) {
  std::string text;
  for (std::size_t k = 0; k < last - first; ++k) {
    const std::size_t line = forward ? first + k : last - 1 - k;
    text.clear();
    makeLine(line, text);
    if (fn(line, text)) return true;
  }
  return false;
}

}  // namespace tolvane

namespace tolvane {

// Disassembles the owned bytes when there are any, else the borrowed span, which then has to
// outlive this source.
DisasmListingSource::DisasmListingSource(Bytes owned, ByteSpan borrowed, std::uint16_t origin)
    : owned_(std::move(owned)) {
  const ByteSpan code = owned_.empty() ? borrowed : ByteSpan(owned_);
  lines_ = std::make_unique<DisasmLines>(code, origin, true);
}

std::size_t DisasmListingSource::LineOf(std::size_t offset) const {
  // Offsets are line × kStride; offsets past the end clamp to the last line.
  return std::min(offset / kStride, LineCount() - 1);
}

void DisasmListingSource::makeLine(std::size_t line, std::string& out) { lines_->Line(line, out); }

bool DisasmListingSource::visitRange(std::size_t first, std::size_t last, bool forward, const LineVisitor& fn,
                                     std::string_view needle) {
  bool stopped = false;
  // Records whether the visitor asked to stop, so both directions can report it.
  auto give = [&](std::size_t line, std::string_view text) { return stopped = fn(line, text); };
  if (forward) {
    lines_->Visit(first, last, give, needle);
    return stopped;
  }
  // Backwards a chunk at a time, each chunk made in order.
  constexpr std::size_t kChunk = 1024;
  std::vector<std::pair<std::size_t, std::string>> chunk;  // the lines made, with their numbers
  for (std::size_t end = last; end > first && !stopped;) {
    const std::size_t begin = end - std::min(kChunk, end - first);
    chunk.clear();
    lines_->Visit(
        begin, end,
        [&](std::size_t line, std::string_view text) {
          chunk.emplace_back(line, text);
          return false;
        },
        needle);
    // Each chunk is made in forward order, then handed out last line first; a stop ends the visit
    // inside a chunk as well.
    for (std::size_t k = chunk.size(); k-- > 0 && !stopped;) give(chunk[k].first, chunk[k].second);
    end = begin;
  }
  return stopped;
}

// The raw bytes are borrowed, not copied; only the line starts are stored, as 32-bit offsets.
EncodedListing::EncodedListing(ByteSpan raw, int encodingIndex) : raw_(raw), encoding_(encodingIndex) {
  starts_.push_back(0);
  const auto* base = raw_.data();
  const auto* end = base + raw_.size();
  for (const auto* p = base; p < end;) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) break;
    p = static_cast<const std::uint8_t*>(nl) + 1;
    starts_.push_back(static_cast<std::uint32_t>(p - base));
  }
}

std::size_t EncodedListing::LineOf(std::size_t offset) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset / 3);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

// Decodes one line's bytes, without its '\n', each time the line is made.
void EncodedListing::makeLine(std::size_t line, std::string& out) {
  const std::size_t s = starts_[line];
  const std::size_t e = line + 1 < starts_.size() ? starts_[line + 1] - 1 : raw_.size();
  out = DecodeText(raw_.subspan(s, e - s), encoding_);
}

}  // namespace tolvane
