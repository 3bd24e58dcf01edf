// ScreenView: decoding both FLASH phases once, choosing the layout per draw, cells, colours and sixel.
#include "viewers/screen_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "formats/hobeta.hpp"
#include "viewers/viewer_registry.hpp"

namespace tolvane {

namespace {

// The terminal's standard colour for a Spectrum colour (blue 1, red 2, ... in GRB order).
constexpr std::array<std::uint32_t, 8> kAnsi = {0, 4, 1, 5, 2, 6, 3, 7};

}  // namespace

ScreenView::ScreenView(Bytes screen) : now_([] { return std::chrono::steady_clock::now(); }) {
  if (auto p = zxscreen::Decode(screen, false)) {
    const bool flash = p->hasFlash;
    pictures_[0] = std::move(*p);
    if (flash) {
      if (auto q = zxscreen::Decode(screen, true)) pictures_[1] = std::move(*q);
    }
  }
}

void ScreenView::SetTerminal(int colors, std::optional<ui::PixelSize> sixelCell) {
  colors_ = colors;
  sixelCell_ = sixelCell;
}

const zxscreen::Picture* ScreenView::Picture(bool flashSwapped) const {
  if (flashSwapped && pictures_[1]) return &*pictures_[1];
  return pictures_[0] ? &*pictures_[0] : nullptr;
}

Color ScreenView::colorOf(std::uint8_t index) const {
  if (colors_ >= 256) return Color::Rgb(zxscreen::ColorRgb(index));
  const std::uint32_t base = kAnsi[index & 7];
  if (colors_ >= 16 && (index & 8) && base != 0) return Color::Standard(base + 8);
  return Color::Standard(base);
}

std::string ScreenView::StatusText() const {
  return fmt::format("Screen: {}, {}", layout_.ModeText(), layout_.RatioText());
}

void ScreenView::Draw(ui::Canvas& canvas) {
  DrawFrame(canvas);
  const ui::Rect in = InnerRect();
  if (in.Empty()) return;
  auto clip = canvas.PushClip(in);
  const ui::Style blank(Color::Default(), Color::Standard(0));
  canvas.Fill(in, U' ', blank);
  if (!Valid()) return;

  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(now_().time_since_epoch()).count();
  const bool swapped = pictures_[1].has_value() && (sinceEpoch / zxscreen::kFlashPeriodMs) % 2 == 1;
  const zxscreen::Picture& pic = *Picture(swapped);

  std::optional<CellPixels> sixel;
  if (sixelCell_) sixel = CellPixels{sixelCell_->width, sixelCell_->height};
  layout_ = ChoosePictureLayout(zxscreen::kWidth, zxscreen::kHeight, in.width, in.height, sixel);
  const int x0 = in.x + (in.width - layout_.cols) / 2;
  const int y0 = in.y + (in.height - layout_.rows) / 2;
  const auto cells = RenderPictureCells(pic.pixels, zxscreen::kWidth, zxscreen::kHeight, layout_);
  for (int r = 0; r < layout_.rows; ++r) {
    for (int c = 0; c < layout_.cols; ++c) {
      const PictureCell& cell = cells[static_cast<std::size_t>(r) * layout_.cols + c];
      canvas.Set(x0 + c, y0 + r, cell.ch, ui::Style(colorOf(cell.fg), colorOf(cell.bg)));
    }
  }
  if (layout_.mode == PictureMode::Sixel) {
    if (sixelScale_ != layout_.scale) {
      sixelScale_ = layout_.scale;
      sixel_[0].reset();
      sixel_[1].reset();
    }
    auto& data = sixel_[swapped ? 1 : 0];
    if (!data) {
      const auto palette = zxscreen::Palette();
      data = std::make_shared<const std::string>(
          EncodeSixel(pic.pixels, zxscreen::kWidth, zxscreen::kHeight, palette, layout_.scale));
    }
    canvas.SetImage({x0, y0, layout_.cols, layout_.rows}, data);
  }

  if (pictures_[1] && redrawAfter_) {
    const long long next = zxscreen::kFlashPeriodMs - sinceEpoch % zxscreen::kFlashPeriodMs;
    redrawAfter_(std::chrono::milliseconds(next));
  }
  std::string status = StatusText();
  if (status != lastStatus_) {
    lastStatus_ = status;
    if (onStatus_) onStatus_(status);
  }
}

bool HoldsScreen(const ItemMetadata& md, ByteSpan data) {
  if (data.size() < zxscreen::kBitmapSize) return false;
  if (hobeta::IsHobeta(data)) {
    const hobeta::Header h = hobeta::ReadHeader(data);
    return h.Type == 'C' && h.Start == zxscreen::kScreenAddress && h.Length >= zxscreen::kBitmapSize &&
           data.size() >= hobeta::kHeaderSize + zxscreen::kBitmapSize;
  }
  if (md.ZX) {
    const ZXMetadata& zx = *md.ZX;
    if (!IsBasicProgram(zx) && zx.Start == zxscreen::kScreenAddress && zx.Length >= zxscreen::kBitmapSize) return true;
  }
  if (md.FS && !md.FS->IsDir) {
    std::string ext = md.FS->Ext;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".scr";
  }
  return false;
}

ByteSpan ScreenBytes(ByteSpan data) {
  if (hobeta::IsHobeta(data) && data.size() > hobeta::kHeaderSize) return data.subspan(hobeta::kHeaderSize);
  return data;
}

}  // namespace tolvane
