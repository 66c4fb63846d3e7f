// Renders a view of one page: the part of the (possibly turned) page that a
// destination of a given size shows from a source point at a scale.
#pragma once

#include <optional>

#include "canvas.h"
#include "quorlin/filters/expected.h"
#include "quorlin/filters/plugin_records.h"

namespace quorlin::engine::render {

// Multiples of 90 degrees, clockwise, as 0 to 3 quarter turns; nothing for other angles.
std::optional<int> quarterTurns(double degrees);

struct PageView {
  uint16_t kind = 0;  // the document's kind code
  PageEntry page{};
  int turns = 0;          // quarter turns clockwise
  double sourceX = 0;     // turned-page point drawn at the destination's top-left
  double sourceY = 0;
  double scaleX = 1;      // destination pixels per page unit
  double scaleY = 1;
  uint32_t foreground = 0;        // canvas pixels
  uint32_t background = 0xFFFFFF;
  RasterMode mode = RasterMode::Normal;
};

// Draws `view` over the whole of `destination`, which it first fills with
// the background.
Status renderView(const PageView& view, Canvas& destination, const RenderProgress& progress = {});

}  // namespace quorlin::engine::render
