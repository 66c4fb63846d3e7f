// Copying a rectangle of source pixels onto a surface, scaled, mirrored and
// combined with the destination by a ternary raster operation.
#pragma once

#include <cstdint>

#include "pixel_surface.h"

namespace quorlin::platform {

struct BlitRect {
  int64_t x, y, width, height;  // width and height may be negative: mirrored
};

// How source colours change before the raster operation: the two colours of
// a monochrome bitmap become the destination DC's colours, and a colour
// source turns black and white for a monochrome destination.
struct SourceMapping {
  enum class Kind { None, MonochromeToColour, ColourToMonochrome };
  Kind kind = Kind::None;
  uint32_t blackBecomes = 0;     // MonochromeToColour: rgb for 0 bits
  uint32_t whiteBecomes = 0;     // MonochromeToColour: rgb for 1 bits
  uint32_t sourceBackground = 0; // ColourToMonochrome: rgb that turns white
};

struct BlitSettings {
  DWORD rop = SRCCOPY;
  uint32_t pattern = 0;  // stored value of the brush on the destination
  bool averaging = false;
  SourceMapping mapping;
};

// Both rectangles with positive extents, and whether the picture is mirrored.
struct BlitGeometry {
  BlitRect to, from;
  bool mirrorX = false, mirrorY = false;
};
BlitGeometry normaliseGeometry(BlitRect to, BlitRect from);

// The source rectangle is in the view's top-down rows. Destination pixels
// whose source pixels lie outside the view are left as they are.
void stretchPixels(const PixelSurface& destination, const PixelView& source,
                   const BlitGeometry& geometry, const BlitSettings& settings);

}  // namespace quorlin::platform
