// Bitmaps written as PNG files for hosts, through libpng's simplified API:
// bitmaps with a colour table as palette PNGs, all others as 8-bit RGB.
#include <png.h>

#include <cstdio>
#include <vector>

#include "api_guard.h"
#include "bitmap_object.h"

using namespace quorlin::platform;

namespace {

// Stores each pixel's index in one byte, rows top to bottom with no padding, so the row stride
// given to libpng equals the width. Stored values are used as they are, with no remapping.
bool writeIndexed(const PixelSurface& surface, FILE* file) {
  const PixelFormat& format = surface.format();
  const auto width = static_cast<size_t>(surface.width());
  std::vector<uint8_t> indexes(width * static_cast<size_t>(surface.height()));
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x)
      indexes[static_cast<size_t>(y) * width + static_cast<size_t>(x)] =
          static_cast<uint8_t>(surface.physical(x, y));
  // Every index a pixel can hold gets an entry (black past the bitmap's table).
  std::vector<uint32_t> table = format.colourTable;
  // A 1-bit bitmap gets 2 entries and an 8-bit one gets 256; a longer table is cut to that size.
  table.resize(size_t{1} << format.bitsPerPixel, 0);
  std::vector<uint8_t> colourMap;
  // libpng's colour map here takes three bytes per entry in R, G, B order.
  for (uint32_t rgb : table) {
    colourMap.push_back(static_cast<uint8_t>(rgb >> 16));
    colourMap.push_back(static_cast<uint8_t>(rgb >> 8));
    colourMap.push_back(static_cast<uint8_t>(rgb));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.width());
  image.height = static_cast<png_uint_32>(surface.height());
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.flags = PNG_IMAGE_FLAG_FAST;
  image.colormap_entries = static_cast<png_uint_32>(table.size());
  // libpng returns zero on failure. png_image_free runs either way to release libpng's internal
  // state.
  const int written = png_image_write_to_stdio(&image, file, 0, indexes.data(),
                                              static_cast<png_int_32>(width), colourMap.data());
  png_image_free(&image);
  return written != 0;
}

// Grey pictures (a bilevel page shaded to grey, say) are written with one
// channel: a third of the data to compress.
bool writeRgb(const PixelSurface& surface, FILE* file) {
  const auto width = static_cast<size_t>(surface.width());
  const auto height = static_cast<size_t>(surface.height());
  std::vector<uint8_t> bytes(3 * width * height);
  std::vector<uint32_t> row(width);
  // Stays true only while every pixel so far has equal red, green and blue.
  bool grey = true;
  for (size_t y = 0; y < height; ++y) {
    surface.view().decodeRow(static_cast<int>(y), 0, surface.width(), row.data());
    uint8_t* out = bytes.data() + 3 * width * y;
    for (size_t x = 0; x < width; ++x) {
      out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(row[x]);
      grey = grey && out[3 * x] == out[3 * x + 1] && out[3 * x + 1] == out[3 * x + 2];
    }
  }
  if (grey) {
    // Compacts in place: reading byte 3i and writing byte i, with i never greater than 3i, means
    // no byte is overwritten before it is read.
    for (size_t i = 0; i < width * height; ++i) bytes[i] = bytes[3 * i];
    bytes.resize(width * height);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.width());
  image.height = static_cast<png_uint_32>(surface.height());
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;
  const int written = png_image_write_to_stdio(&image, file, 0, bytes.data(),
                                              static_cast<png_int_32>((grey ? 1 : 3) * width), nullptr);
  png_image_free(&image);
  return written != 0;
}

}  // namespace

// Checks the handle first, then the path, then opens the file. Bitmaps of 8 bits or fewer become
// palette PNGs; wider ones become RGB or grey PNGs.
extern "C" BOOL WINAPI QuorlinSaveBitmapPng(HBITMAP bitmap, const char* path) {
  return guardedCall<BOOL>(FALSE, [&]() -> BOOL {
    auto object = HandleTable::instance().find<BitmapObject>(bitmap);
    if (!object) return failWith(ERROR_INVALID_HANDLE, FALSE);
    if (!path) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    FILE* file = std::fopen(path, "wb");
    // Any failure to open the file is reported as ERROR_PATH_NOT_FOUND.
    if (!file) return failWith(ERROR_PATH_NOT_FOUND, FALSE);
    const PixelSurface& surface = object->surface();
    bool written = surface.format().bitsPerPixel <= 8 ? writeIndexed(surface, file)
                                                      : writeRgb(surface, file);
    // fclose runs even when writing failed, and a failed close also counts as failure; in either
    // case the file is removed.
    written = std::fclose(file) == 0 && written;
    if (!written) {
      std::remove(path);  // no partial file left behind
      return failWith(ERROR_WRITE_FAULT, FALSE);
    }
    return TRUE;
  });
}
