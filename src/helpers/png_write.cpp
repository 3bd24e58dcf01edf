// PNG output: libpng writing into memory, errors turned into values.
#include "helpers/png_write.hpp"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

namespace tolvane {

namespace {

// Passed to libpng as both the output pointer and the error pointer, so onWrite and onError reach
// the same sink.
struct PngSink {
  Bytes out;
  std::string error;
};

// Appends each block libpng produces to the in-memory file.
void onWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out.insert(sink->out.end(), data, data + length);
}

void onFlush(png_structp) {}

// libpng's error handler must not return: the message is kept and control jumps back to the setjmp
// in EncodePng.
void onError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  sink->error = message ? message : "unknown error";
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

}  // namespace

Result<Bytes> EncodePng(std::span<const std::uint8_t> pixels, int width, int height,
                        std::span<const std::uint32_t> palette, int scale) {
  // This check keeps every pixel index read below within `pixels`.
  if (width <= 0 || height <= 0 || scale < 1 || pixels.size() < static_cast<std::size_t>(width) * height) {
    return Errorf("invalid picture for PNG: {}x{} at scale {}", width, height, scale);
  }
  // Computed in size_t so that the scaled size cannot overflow int.
  const auto w = static_cast<std::size_t>(width) * static_cast<std::size_t>(scale);
  const auto h = static_cast<std::size_t>(height) * static_cast<std::size_t>(scale);
  // The rows are prepared before libpng starts, so nothing with a destructor
  // lives between setjmp and a longjmp from libpng.
  std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(w * 3));
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t index = pixels[(y / scale) * static_cast<std::size_t>(width) + x / scale];
      // An index beyond the palette is drawn black.
      const std::uint32_t rgb = index < palette.size() ? palette[index] : 0;
      rows[y][x * 3] = static_cast<png_byte>(rgb >> 16);
      rows[y][x * 3 + 1] = static_cast<png_byte>(rgb >> 8);
      rows[y][x * 3 + 2] = static_cast<png_byte>(rgb);
    }
  }
  // libpng reads the rows through these pointers during png_write_png, so both vectors must live
  // until it returns.
  std::vector<png_bytep> rowPointers(h);
  for (std::size_t y = 0; y < h; ++y) rowPointers[y] = rows[y].data();

  PngSink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
  if (png == nullptr) return Errorf("cannot start PNG encoder");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return Errorf("cannot start PNG encoder");
  }
  // setjmp returns nonzero only when onError jumps back. The structures are freed there and the
  // recorded message is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Errorf("PNG encoding failed: {}", sink.error);
  }
  // Output goes to the sink in memory, not to a FILE.
  png_set_write_fn(png, &sink, onWrite, onFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rowPointers.data());
  // The identity transform writes the prepared RGB rows unchanged.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(sink.out);
}

}  // namespace tolvane
