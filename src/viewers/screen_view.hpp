// ScreenView: a Spectrum screen shown as a picture: sixel where the terminal has it, else character cells.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/bytes.hpp"
#include "formats/zx_screen.hpp"
#include "helpers/picture_cells.hpp"
#include "sources/datasource.hpp"
#include "ui/sixel_query.hpp"
#include "ui/widget.hpp"

namespace tolvane {

/// Draws the display file centred in its rectangle with the layout
/// ChoosePictureLayout gives for the rectangle's size. Colours: RGB on
/// terminals with 256 colours or more (the backend picks the nearest), the
/// terminal's 16 colours on 16, the 8 colours without BRIGHT on fewer. While
/// a cell has FLASH, the view asks to be drawn again at the next swap.
class ScreenView : public ui::Widget {
 public:
  /// `screen` holds the display file from its first byte (6144 bytes or more).
  explicit ScreenView(Bytes screen);

  /// The terminal's colour count and, when it draws sixel images, its cell size.
  void SetTerminal(int colors, std::optional<ui::PixelSize> sixelCell);
  /// Where the FLASH phase comes from (the steady clock by default).
  void SetClock(std::function<std::chrono::steady_clock::time_point()> now) { now_ = std::move(now); }
  /// Called with the time until the next FLASH swap, on every draw that shows FLASH.
  void SetOnRedrawAfter(std::function<void(std::chrono::milliseconds)> f) { redrawAfter_ = std::move(f); }
  /// Called from Draw whenever the status text changes.
  void SetOnStatus(std::function<void(const std::string&)> f) { onStatus_ = std::move(f); }

  /// False when the bytes are too short to be a screen.
  [[nodiscard]] bool Valid() const { return pictures_[0].has_value(); }
  /// The layout of the last draw.
  [[nodiscard]] const PictureLayout& Layout() const { return layout_; }
  /// "Screen: Quadrants, exact" and the like, for the last draw.
  [[nodiscard]] std::string StatusText() const;
  /// The decoded picture of a FLASH phase (false: as stored).
  [[nodiscard]] const zxscreen::Picture* Picture(bool flashSwapped) const;

  void Draw(ui::Canvas& canvas) override;

 private:
  [[nodiscard]] Color colorOf(std::uint8_t index) const;

  std::optional<zxscreen::Picture> pictures_[2];
  int colors_ = 256;
  std::optional<ui::PixelSize> sixelCell_;
  std::function<std::chrono::steady_clock::time_point()> now_;
  std::function<void(std::chrono::milliseconds)> redrawAfter_;
  std::function<void(const std::string&)> onStatus_;
  PictureLayout layout_;
  std::string lastStatus_;
  // The sixel data of each phase at the scale it was made for.
  int sixelScale_ = 0;
  std::shared_ptr<const std::string> sixel_[2];
};

/// True when the item holds a screen to show first: a code block loaded at
/// 16384 of at least 6144 bytes (a TR-DOS 'C' file, tape Bytes, a snapshot's
/// RAM from 16384), a Hobeta file of such a block, or a host ".scr" file.
bool HoldsScreen(const ItemMetadata& md, ByteSpan data);

/// The bytes of the display file: after a Hobeta header when there is one, else from the start.
ByteSpan ScreenBytes(ByteSpan data);

}  // namespace tolvane
