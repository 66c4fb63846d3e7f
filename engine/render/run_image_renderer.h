// Draws a bilevel run image onto a canvas at any scale: nearest sampling,
// black kept whenever any source pixel under a canvas pixel is black, or a
// grey shade by the share of black under it.
#pragma once

#include "canvas.h"
#include "quorlin/filters/expected.h"
#include "quorlin/platform/win_types.h"

namespace quorlin::engine::render {

struct RunImageStyle {
  uint32_t foreground;  // canvas pixels
  uint32_t background;
  RasterMode mode = RasterMode::Normal;
};

// Lines and positions beyond `pageWidth` × `pageHeight` are not drawn.
// Fails on a malformed image or when `progress` asks to stop.
Status drawRunImage(HGLOBAL image, int32_t pageWidth, int32_t pageHeight, const Placement& at,
                    const RunImageStyle& style, Canvas& canvas,
                    const RenderProgress& progress = {});

}  // namespace quorlin::engine::render
