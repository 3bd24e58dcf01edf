// PNG output of an indexed picture through libpng.
#pragma once

#include <cstdint>
#include <span>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane {

/// A PNG file (8-bit RGB) of the picture: `pixels` are width x height
/// indices into `palette` (0xRRGGBB), each drawn as a scale x scale square.
Result<Bytes> EncodePng(std::span<const std::uint8_t> pixels, int width, int height,
                        std::span<const std::uint32_t> palette, int scale);

}  // namespace tolvane
