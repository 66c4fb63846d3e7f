// The description of a device-independent bitmap, read field by field from a
// BITMAPINFO and checked against the number of bytes the caller has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "pixel_surface.h"

namespace quorlin::platform {

// The caller gives no length: trust the header's own sizes (Win32 signatures).
constexpr size_t LENGTH_FROM_HEADER = std::numeric_limits<size_t>::max();

struct DibLayout {
  int width = 0;
  int height = 0;  // rows, positive
  bool topDown = false;
  DWORD compression = BI_RGB;
  PixelFormat format;
  size_t stride = 0;      // bytes per row, padded to 4
  size_t imageBytes = 0;  // stride * height
  size_t infoBytes = 0;   // header, masks and colour table

  // The pixel rows of `bits` seen top row first.
  PixelView view(const uint8_t* bits) const;
};

// BITMAPINFOHEADER (40), its extensions with masks (52, 56), V4 (108) and V5 (124).
bool isKnownHeaderSize(uint32_t size);

// Accepts 40-, 52-, 56-, 108- and 124-byte headers; 1, 4, 8, 16, 24 and 32
// bits; BI_RGB, and BI_BITFIELDS for 16 and 32 bits. Null when the header is
// malformed, unsupported, beyond the bitmap limits or longer than `infoBytes`.
std::optional<DibLayout> readDibLayout(const void* info, size_t infoBytes);

}  // namespace quorlin::platform
