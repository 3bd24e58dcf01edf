// PNG output read back through libpng and compared pixel by pixel.
#include "helpers/png_write.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

namespace tolvane {
namespace {

// Packed 8-bit RGB triples, row by row; width and height stay zero when decoding fails.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Uses libpng's simplified API and asks for RGB output whatever the file stores; any failure gives
// an empty Decoded, which the size assertions then catch.
Decoded ReadPng(const Bytes& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Decoded d;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return d;
  image.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, which the pixel index arithmetic below
  // relies on.
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) return {};
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  return d;
}

TEST(PngWrite, DecodesBackToThePicturePixelByPixel) {
  constexpr int kW = 7, kH = 5;
  std::vector<std::uint8_t> pic(kW * kH);
  // Indices step by 5 modulo 16; since 5 and 16 share no factor, the 35 pixels use all 16 colours.
  for (int i = 0; i < kW * kH; ++i) pic[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 5) % 16);
  std::vector<std::uint32_t> palette(16);
  for (std::uint32_t i = 0; i < 16; ++i) palette[i] = (i * 0x10) << 16 | (255 - i * 7) << 8 | (i * 3);
  for (int scale : {1, 3}) {
    auto png = EncodePng(pic, kW, kH, palette, scale);
    ASSERT_TRUE(png) << png.error().message;
    const Decoded d = ReadPng(*png);
    ASSERT_EQ(d.width, kW * scale);
    ASSERT_EQ(d.height, kH * scale);
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        // At scale s each picture pixel becomes an s by s block, so device pixel (x,y) comes from
        // (x/s, y/s).
        const std::uint32_t want = palette[pic[static_cast<std::size_t>((y / scale) * kW + x / scale)]];
        const std::size_t at = (static_cast<std::size_t>(y) * d.width + x) * 3;
        const std::uint32_t got = std::uint32_t{d.rgb[at]} << 16 | std::uint32_t{d.rgb[at + 1]} << 8 | d.rgb[at + 2];
        ASSERT_EQ(got, want) << "scale " << scale << " at " << x << "," << y;
      }
    }
  }
}

TEST(PngWrite, RefusesAnEmptyOrShortPicture) {
  const std::uint32_t palette[] = {0};
  // Refused in turn: no pixels, three pixels where 2x2 needs four, and a scale of zero.
  EXPECT_FALSE(EncodePng({}, 0, 0, palette, 1));
  const std::vector<std::uint8_t> three(3, 0);
  EXPECT_FALSE(EncodePng(three, 2, 2, palette, 1));
  EXPECT_FALSE(EncodePng(three, 3, 1, palette, 0));
}

}  // namespace
}  // namespace tolvane
