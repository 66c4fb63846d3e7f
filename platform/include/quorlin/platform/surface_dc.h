// Device contexts over pixels the caller owns: a window hands its 32-bit
// surface here, and the engine its off-screen canvas, and each draws through
// ordinary GDI calls.
#pragma once

#include <cstddef>

#include "quorlin/platform/gdi.h"

namespace quorlin::platform {

// A DC drawing straight into `pixels`: B, G, R, X bytes, rows top-down,
// `strideBytes` apart (a positive multiple of 4, at least width * 4); the
// pointer 4-byte aligned. The pixels must stay valid until DeleteDC. The DC
// refuses SelectObject of a bitmap. Returns 0 (last error set) when refused.
QUORLIN_EXPORT HDC createSurfaceDC(void* pixels, int width, int height, ptrdiff_t strideBytes);

}  // namespace quorlin::platform
