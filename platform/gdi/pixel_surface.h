// Rows of pixels in any of the layouts GDI reads, and the writable surfaces it
// draws on. Colours inside GDI are "rgb" words 0x00RRGGBB (the byte order of a
// 32-bit pixel in memory: B, G, R, X); COLORREF (0x00BBGGRR) appears only at
// the C boundary. A surface pixel's stored value ("physical" value) is the rgb
// word for 24 and 32 bits and the colour-table index for 1 and 8 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorlin/platform/gdi.h"

namespace quorlin::platform {

inline uint32_t rgbFromColorref(COLORREF colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
inline COLORREF colorrefFromRgb(uint32_t rgb) { return rgbFromColorref(rgb); }

struct ChannelMask {
  uint32_t mask = 0;
  unsigned shift = 0;
  uint32_t maximum = 0;  // mask >> shift
  static ChannelMask of(uint32_t mask);
  uint32_t extract(uint32_t value) const;  // scaled to 0..255
};

struct PixelFormat {
  int bitsPerPixel = 32;
  std::vector<uint32_t> colourTable;  // rgb words, 1 to 8 bits
  ChannelMask red, green, blue;       // 16 and 32 bits
  bool defaultMasks = true;           // 32 bits as 0xFF0000, 0xFF00, 0xFF; never for 16

  static PixelFormat rgb32() { return PixelFormat{}; }
  static PixelFormat monochrome();  // 1 bit, black then white
  void setMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

  // The stored value closest to `rgb`.
  uint32_t physicalFromRgb(uint32_t rgb) const;
  uint32_t rgbFromPhysical(uint32_t physical) const;
  // Every stored bit of a pixel set (1, 0xFF, 0xFFFFFF...).
  uint32_t physicalMask() const;
  size_t nearestTableIndex(uint32_t rgb) const;
};

// Bytes per row of `width` pixels padded to `alignment` bytes; 0 on overflow
// past the bitmap limits.
size_t rowBytes(int64_t width, int bitsPerPixel, size_t alignment);

// Read-only rows: row y (counted from the top of the picture) starts at
// top + y * stride, so a bottom-up layout has a negative stride.
class PixelView {
 public:
  PixelView() = default;
  PixelView(const uint8_t* top, ptrdiff_t stride, int width, int height, const PixelFormat* format)
      : top_(top), stride_(stride), width_(width), height_(height), format_(format) {}

  int width() const { return width_; }
  int height() const { return height_; }
  const PixelFormat& format() const { return *format_; }
  const uint8_t* row(int y) const { return top_ + static_cast<ptrdiff_t>(y) * stride_; }
  uint32_t physical(int x, int y) const;
  // rgb words of pixels x0 .. x0 + count - 1 of row y (all inside the view).
  void decodeRow(int y, int x0, int count, uint32_t* out) const;

 private:
  const uint8_t* top_ = nullptr;
  ptrdiff_t stride_ = 0;
  int width_ = 0;
  int height_ = 0;
  const PixelFormat* format_ = nullptr;
};

// A writable surface of 1, 8, 24 or 32 bits per pixel.
class PixelSurface {
 public:
  PixelSurface() = default;
  PixelSurface(uint8_t* top, ptrdiff_t stride, int width, int height, PixelFormat format)
      : top_(top), stride_(stride), width_(width), height_(height), format_(std::move(format)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  ptrdiff_t stride() const { return stride_; }
  const PixelFormat& format() const { return format_; }
  bool isRgb32() const { return format_.bitsPerPixel == 32 && format_.defaultMasks; }
  bool contains(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  uint8_t* row(int y) const { return top_ + static_cast<ptrdiff_t>(y) * stride_; }
  uint32_t* row32(int y) const { return reinterpret_cast<uint32_t*>(row(y)); }
  PixelView view() const { return PixelView(top_, stride_, width_, height_, &format_); }

  uint32_t physical(int x, int y) const { return view().physical(x, y); }
  void setPhysical(int x, int y, uint32_t value) const;
  uint32_t rgb(int x, int y) const { return format_.rgbFromPhysical(physical(x, y)); }

 private:
  uint8_t* top_ = nullptr;
  ptrdiff_t stride_ = 0;
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_;
};

// The 256-colour table used for 8-bit output when no palette is chosen: a
// 6 x 6 x 6 colour cube followed by 40 greys.
const std::vector<uint32_t>& cubeAndGreyTable();

}  // namespace quorlin::platform
