/*
 * Renders a page view onto a destination canvas, turned by whole quarter turns. renderView fills
 * the destination with the background, and drawPage picks the drawer for the page's kind. With a
 * turn, the page is drawn unturned into a buffer whose sides are swapped for odd turns.
 * unturnedPlacement places it so that turnInto, turning it clockwise, yields the destination's
 * view.
 */
#include "page_renderer.h"

#include <algorithm>
#include <cmath>

#include "dib_renderer.h"
#include "drawing_list_renderer.h"
#include "run_image_renderer.h"

namespace quorlin::engine::render {
namespace {

// The unturned page's placement on a buffer that, turned, becomes the destination.
Placement unturnedPlacement(const PageView& v, int32_t dw, int32_t dh) {
  const double w = v.page.width;
  const double h = v.page.height;
  switch (v.turns) {
    // Buffer axes follow the page, so for odd turns the view's offsets and scales trade places
    // between x and y.
    case 1: return {v.sourceY, h - v.sourceX - dw / v.scaleX, v.scaleY, v.scaleX};
    case 2: return {w - v.sourceX - dw / v.scaleX, h - v.sourceY - dh / v.scaleY, v.scaleX, v.scaleY};
    case 3: return {w - v.sourceY - dh / v.scaleY, v.sourceX, v.scaleY, v.scaleX};
    default: return {v.sourceX, v.sourceY, v.scaleX, v.scaleY};
  }
}

// Copies `buffer` turned clockwise by `turns` quarters into `destination`.
void turnInto(const Canvas& buffer, int turns, Canvas& destination) {
  const int32_t dw = destination.width;
  const int32_t dh = destination.height;
  for (int32_t dy = 0; dy < dh; ++dy) {
    uint32_t* out = destination.row(dy);
    for (int32_t dx = 0; dx < dw; ++dx) {
      int32_t bx = dx, by = dy;
      // Each destination pixel comes from the buffer point the turn carries there: for one turn
      // with dw = 4, destination (0, 0) takes buffer (0, 3), the buffer's bottom-left.
      if (turns == 1) bx = dy, by = dw - 1 - dx;
      else if (turns == 2) bx = dw - 1 - dx, by = dh - 1 - dy;
      else if (turns == 3) bx = dh - 1 - dy, by = dx;
      out[dx] = buffer.row(by)[bx];
    }
  }
}

Status drawPage(const PageView& v, const Placement& at, Canvas& canvas,
                const RenderProgress& progress) {
  switch (v.kind) {
    case KIND_MONO_RASTER:
      return drawRunImage(v.page.image, v.page.width, v.page.height, at,
                          {v.foreground, v.background, v.mode}, canvas, progress);
    case KIND_COLOR_RASTER:
      return drawDib(v.page.image, at, canvas, progress);
    case KIND_DOCUMENT:
      return drawDrawingList(v.page.image, at, canvas);
    default:
      return fail(ErrorKind::Malformed, "the page's kind cannot be drawn");
  }
}

}  // namespace

std::optional<int> quarterTurns(double degrees) {
  if (!std::isfinite(degrees)) return std::nullopt;
  const double turns = degrees / 90.0;
  if (std::fabs(turns - std::round(turns)) > 1e-9) return std::nullopt;
  // Any whole multiple of 90 degrees folds into 0..3: 450 gives 1, -90 gives 3, and 45 is refused.
  const long whole = std::lround(std::fmod(turns, 4.0));
  return static_cast<int>((whole % 4 + 4) % 4);
}

Status renderView(const PageView& view, Canvas& destination, const RenderProgress& progress) {
  if (!(view.scaleX > 0) || !(view.scaleY > 0) || !std::isfinite(view.scaleX) ||
      !std::isfinite(view.scaleY))
    return fail(ErrorKind::Malformed, "the scale is not positive");
  // Any pixel the drawer does not reach keeps this background.
  for (int32_t y = 0; y < destination.height; ++y)
    std::fill_n(destination.row(y), destination.width, view.background);
  const Placement at = unturnedPlacement(view, destination.width, destination.height);
  // Without a turn, the page is drawn straight into the destination with no buffer.
  if (view.turns == 0) return drawPage(view, at, destination, progress);
  const bool sideways = view.turns % 2 != 0;
  PixelBuffer buffer(sideways ? destination.height : destination.width,
                     sideways ? destination.width : destination.height, view.background);
  if (auto status = drawPage(view, at, buffer.canvas(), progress); !status) return status;
  turnInto(buffer.canvas(), view.turns, destination);
  return ok();
}

}  // namespace quorlin::engine::render
