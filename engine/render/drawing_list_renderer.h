// Draws a table page's drawing list (fills, lines, a font and texts in page
// units) onto a canvas at any scale, through the runtime's GDI.
#pragma once

#include "canvas.h"
#include "quorlin/filters/expected.h"
#include "quorlin/platform/win_types.h"

namespace quorlin::engine::render {

Status drawDrawingList(HGLOBAL list, const Placement& at, Canvas& canvas);

}  // namespace quorlin::engine::render
