// Draws a packed device-independent bitmap (header, colour table or bit-field
// masks, pixel rows) onto a canvas at any scale, by nearest sampling.
#pragma once

#include "canvas.h"
#include "quorlin/filters/expected.h"
#include "quorlin/platform/win_types.h"

namespace quorlin::engine::render {

Status drawDib(HGLOBAL dib, const Placement& at, Canvas& canvas,
               const RenderProgress& progress = {});

}  // namespace quorlin::engine::render
