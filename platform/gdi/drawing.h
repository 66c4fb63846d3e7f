// Filled rectangles and one-pixel lines on a surface, clipped to its edges,
// with coordinates of any size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pixel_surface.h"

namespace quorlin::platform {

// Fills [left, right) x [top, bottom) with `value` combined by the R2_ mix mode.
void fillArea(const PixelSurface& surface, int64_t left, int64_t top, int64_t right,
              int64_t bottom, uint32_t value, int mixMode);

// Combines [left, right) x [top, bottom) with `pattern` by a ternary raster
// operation that reads no source.
void fillWithRop(const PixelSurface& surface, int64_t left, int64_t top, int64_t right,
                 int64_t bottom, DWORD rop, uint32_t pattern);

struct LineStroke {
  uint32_t penValue = 0;
  std::optional<uint32_t> gapValue;  // drawn in the pattern's gaps when set
  std::span<const uint8_t> pattern;  // alternating on and off lengths; empty: solid
  int mixMode = R2_COPYPEN;
  int width = 1;
};

// Draws from (x0, y0) to (x1, y1), the end point excluded.
void drawLine(const PixelSurface& surface, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              const LineStroke& stroke);

}  // namespace quorlin::platform
