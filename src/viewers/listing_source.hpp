// ListingSource: the lines a ListingView shows, held as one text or made on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/bytes.hpp"
#include "helpers/disasm.hpp"

namespace tolvane {

/// The text of a listing, line by line. Positions in it are offsets: line i
/// takes [LineStart(i), LineStart(i) + Line(i).size()), and its line break
/// comes right after; the next line may start later (a source that makes its
/// lines on demand leaves room between them), never earlier.
class ListingSource {
 public:
  virtual ~ListingSource() = default;
  /// At least 1.
  [[nodiscard]] virtual std::size_t LineCount() const = 0;
  /// Strictly increasing; line 0 starts at 0.
  [[nodiscard]] virtual std::size_t LineStart(std::size_t line) const = 0;
  /// The line holding an offset (offsets between lines belong to the line before).
  [[nodiscard]] virtual std::size_t LineOf(std::size_t offset) const = 0;
  /// The line's UTF-8 text without its "\n". The view stays valid until Trim.
  virtual std::string_view Line(std::size_t line) = 0;
  /// Lets lines made on demand go; nobody holds a view from Line across it.
  virtual void Trim() {}

  /// Called with a line and its text, which stays valid during the call only;
  /// true stops the visit.
  using LineVisitor = std::function<bool(std::size_t line, std::string_view text)>;
  /// Hands `count` lines to `fn`, from `first` on, forwards or backwards,
  /// wrapping round the ends, until fn returns true. Lines made for a visit
  /// are not kept. With a `needle`, a source may pass over lines that it
  /// knows cannot hold it (ASCII letters in either case) without making them.
  void Visit(std::size_t first, std::size_t count, bool forward, const LineVisitor& fn,
             std::string_view needle = {});

  /// The offset after the last line's text.
  [[nodiscard]] std::size_t End();
  /// The text between two offsets, lines joined with "\n".
  [[nodiscard]] std::string Text(std::size_t from, std::size_t to);

 protected:
  /// Hands lines [first, last) to `fn`, in order or in reverse, until fn
  /// returns true; returns true when it did.
  virtual bool visitRange(std::size_t first, std::size_t last, bool forward, const LineVisitor& fn,
                          std::string_view needle);
};

/// A text held whole, with the offset of every line start.
class StringListing : public ListingSource {
 public:
  /// Indexes the lines of the text; a text ending in "\n" has an empty last line.
  explicit StringListing(std::string text);
  /// `lineStarts`: offset of the first byte of every line, the first being 0.
  StringListing(std::string text, std::vector<std::size_t> lineStarts);

  [[nodiscard]] std::size_t LineCount() const override { return starts_.size(); }
  [[nodiscard]] std::size_t LineStart(std::size_t line) const override { return starts_[line]; }
  [[nodiscard]] std::size_t LineOf(std::size_t offset) const override;
  std::string_view Line(std::size_t line) override;

 private:
  std::string text_;
  std::vector<std::size_t> starts_;
};

/// A source whose lines are made when asked for and kept until Trim finds too many.
class GeneratedListing : public ListingSource {
 public:
  std::string_view Line(std::size_t line) final;
  void Trim() final;

 protected:
  bool visitRange(std::size_t first, std::size_t last, bool forward, const LineVisitor& fn,
                  std::string_view needle) override;
  /// Writes line `line` into `out` (empty on entry).
  virtual void makeLine(std::size_t line, std::string& out) = 0;

 private:
  std::unordered_map<std::size_t, std::string> made_;
};

}  // namespace tolvane

namespace tolvane {

/// A Z80 disassembly made line by line (see DisasmLines); line i starts at
/// offset i * kStride, longer than any line of a listing.
class DisasmListingSource : public GeneratedListing {
 public:
  static constexpr std::size_t kStride = 128;
  /// Disassembles `owned` when it is not empty, else `borrowed`, which must
  /// outlive the source.
  DisasmListingSource(Bytes owned, ByteSpan borrowed, std::uint16_t origin);

  [[nodiscard]] std::size_t LineCount() const override { return lines_->LineCount(); }
  [[nodiscard]] std::size_t LineStart(std::size_t line) const override { return line * kStride; }
  [[nodiscard]] std::size_t LineOf(std::size_t offset) const override;

 protected:
  void makeLine(std::size_t line, std::string& out) override;
  bool visitRange(std::size_t first, std::size_t last, bool forward, const LineVisitor& fn,
                  std::string_view needle) override;

 private:
  Bytes owned_;
  std::unique_ptr<DisasmLines> lines_;
};

/// Bytes in a single-byte character set shown as UTF-8, a line decoded when
/// asked for. Line i starts at three times its byte offset, room for the
/// longest UTF-8 form of every byte.
class EncodedListing : public GeneratedListing {
 public:
  /// `raw` must outlive the source.
  EncodedListing(ByteSpan raw, int encodingIndex);

  [[nodiscard]] std::size_t LineCount() const override { return starts_.size(); }
  [[nodiscard]] std::size_t LineStart(std::size_t line) const override { return 3 * std::size_t{starts_[line]}; }
  [[nodiscard]] std::size_t LineOf(std::size_t offset) const override;

 protected:
  void makeLine(std::size_t line, std::string& out) override;

 private:
  ByteSpan raw_;
  int encoding_;
  std::vector<std::uint32_t> starts_;  // byte offset of every line in raw_
};

}  // namespace tolvane
