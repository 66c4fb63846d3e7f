// A 32-bit pixel surface the renderers draw into: B, G, R, X bytes per pixel
// (one little-endian word 0x00RRGGBB), rows top-down, `stride` words apart.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorlin::engine::render {

struct Canvas {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // in pixels

  uint32_t* row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
};

// A canvas that owns its pixels.
class PixelBuffer {
 public:
  PixelBuffer(int32_t width, int32_t height, uint32_t fill)
      : pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), fill),
        canvas_{pixels_.data(), width, height, width} {}
  Canvas& canvas() { return canvas_; }
  const Canvas& canvas() const { return canvas_; }

 private:
  std::vector<uint32_t> pixels_;
  Canvas canvas_;
};

// A Win32 COLORREF (0x00BBGGRR) as a canvas pixel (0x00RRGGBB).
inline uint32_t pixelFromColorref(uint32_t colorref) {
  const uint32_t r = colorref & 0xFF;
  const uint32_t g = (colorref >> 8) & 0xFF;
  const uint32_t b = (colorref >> 16) & 0xFF;
  return r << 16 | g << 8 | b;
}

// Mixes two pixels: `amount` of `a` (0..256) and the rest of `b`.
inline uint32_t mixPixels(uint32_t a, uint32_t b, uint32_t amount) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF;
    const uint32_t cb = (b >> shift) & 0xFF;
    out |= ((ca * amount + cb * (256 - amount) + 128) >> 8) << shift;
  }
  return out;
}

// Where a page lands on a canvas: the page point at the canvas's top-left
// corner and the canvas pixels per page unit.
struct Placement {
  double originX = 0;
  double originY = 0;
  double scaleX = 1;
  double scaleY = 1;
};

enum class RasterMode { Normal, PreserveBlack, ScaleToGray };

// Told the share done (0..100); false asks the renderer to stop.
using RenderProgress = std::function<bool(int32_t percent)>;

}  // namespace quorlin::engine::render
