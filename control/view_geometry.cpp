/*
 * Pure arithmetic on a ViewState (scale, origin in page units, page size and document kind) for
 * zooming, panning, rendering and scroll bars. Callers copy the control's state into a ViewState,
 * let one of these functions change it, and write back only the scale and origin. setZoom is the
 * one place that applies the zoom limits and keeps the origin inside the page, so other functions
 * call it with code 0 to re-apply those rules. Scroll positions are in scaled units, that is page
 * units times the scale.
 */
#include "quorlin/control/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "quorlin/platform/user.h"

namespace quorlin {
namespace {

// Scale limits for documents that are not drawings; drawings get their own limits in zoomLimits.
constexpr double PAGE_UPPER = 16.0;
constexpr double PAGE_LOWER = 0.01;
// For drawings the upper scale is chosen so that the scaled page is at most this many units on
// each side.
constexpr double DRAWING_EXTENT = 32000.0;
constexpr double DRAWING_LOWER = 1.0 / 65535.0;
constexpr double MAX_RECTANGLE_ZOOM = 8.0;
constexpr double ZOOM_IN_FACTOR = 1.5;
// About 1/1.5, so an in step followed by an out step returns close to the starting scale.
constexpr double ZOOM_OUT_FACTOR = 0.6666666666666666;
// A scroll line moves a hundredth of the scaled page and a scroll page moves a tenth; see
// scrolledPosition.
constexpr int64_t LINES_PER_PAGE = 100;
constexpr int64_t PAGES_PER_SCALED_PAGE = 10;

bool isDrawing(const ViewState& view) {
  return view.kind == KIND_DRAWING || view.kind == KIND_DRAWING_EX;
}

// A zero or negative divisor gives 0 instead of dividing. For a drawing with a zero page size this
// makes the upper limit 0, and setZoom then ends at the lower limit.
double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

int64_t truncated(double value) { return static_cast<int64_t>(std::trunc(value)); }

// NaN is the only value unequal to itself and maps to 0. Other values are truncated and saturated
// to the int32 range.
int32_t clampedToInt32(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), static_cast<double>(INT32_MIN),
                                         static_cast<double>(INT32_MAX)));
}

}  // namespace

// Example: a 8000 x 4000 drawing gives an upper limit of min(4, 8) = 4.
ZoomLimits zoomLimits(const ViewState& view) {
  if (!isDrawing(view)) return {PAGE_LOWER, PAGE_UPPER};
  const double upper = std::min(ratio(DRAWING_EXTENT, view.pageWidth), ratio(DRAWING_EXTENT, view.pageHeight));
  return {DRAWING_LOWER, upper};
}

// Only bounds.right and bottom are used as the window's width and height. Code 0 and unknown codes
// keep the current scale, so they only re-apply the limits and the origin clamping. Example for
// ZOOM_FIT_ALL: bounds 800 x 600 and page 1600 x 900 give min(0.5, 0.667) = 0.5.
void setZoom(ViewState& view, int code, const ViewRect& bounds, const ViewRect& initialView) {
  const double w = bounds.right;
  const double h = bounds.bottom;
  double scale = view.zoom;
  switch (code) {
    case ZOOM_FIT_ALL:
      scale = std::min(ratio(w, view.pageWidth), ratio(h, view.pageHeight));
      view.originX = view.originY = 0;
      break;
    case ZOOM_ONE_TO_ONE: scale = 1.0; break;
    case ZOOM_IN: scale *= ZOOM_IN_FACTOR; break;
    case ZOOM_OUT: scale *= ZOOM_OUT_FACTOR; break;
    case ZOOM_FIT_WIDTH: scale = ratio(w, view.pageWidth); break;
    case ZOOM_INITIAL_VIEW:
      scale = std::min(ratio(w, static_cast<double>(initialView.right) - initialView.left),
                       ratio(h, static_cast<double>(initialView.bottom) - initialView.top));
      view.originX = bounds.left;
      view.originY = bounds.top;
      break;
    default: break;
  }
  // The upper limit is tested first and the lower second, so the lower limit wins if the limits
  // cross. Infinity is capped to the upper limit, and NaN fails both comparisons and falls to the
  // lower limit.
  const ZoomLimits limits = zoomLimits(view);
  if (scale > limits.upper) scale = limits.upper;
  if (scale < limits.lower || !std::isfinite(scale)) scale = limits.lower;
  view.zoom = scale;

  const int64_t scaledWidth = truncated(view.pageWidth * scale);
  const int64_t scaledHeight = truncated(view.pageHeight * scale);
  int64_t visibleWidth = truncated(w / scale);
  int64_t visibleHeight = truncated(h / scale);
  // If the scaled page fits the window on an axis, the whole page is visible there and the origin
  // on that axis goes back to 0. Example: a page 1000 wide at scale 0.5 is 500, which is at most
  // 800, so originX becomes 0.
  if (scaledWidth <= w) {
    visibleWidth = view.pageWidth;
    view.originX = 0;
  }
  if (scaledHeight <= h) {
    visibleHeight = view.pageHeight;
    view.originY = 0;
  }
  // The origin may go no further than where the visible span ends at the page edge. Example: page
  // 1000, scale 2, window 800 gives a visible span of 400, so an originX of 700 becomes 600. The
  // max below catches negative results.
  if (truncated(view.originX) > int64_t{view.pageWidth} - visibleWidth)
    view.originX = static_cast<double>(int64_t{view.pageWidth} - visibleWidth);
  if (truncated(view.originY) > int64_t{view.pageHeight} - visibleHeight)
    view.originY = static_cast<double>(int64_t{view.pageHeight} - visibleHeight);
  view.originX = std::max(view.originX, 0.0);
  view.originY = std::max(view.originY, 0.0);
}

// Checked in priority order. One-to-one is chosen only if the page is strictly smaller than the
// window on both axes.
int firstZoomCode(bool hasInitialView, bool pagedDocument, const ViewState& view,
                  const ViewRect& bounds) {
  if (hasInitialView) return ZOOM_INITIAL_VIEW;
  if (pagedDocument) return ZOOM_FIT_WIDTH;
  if (int64_t{view.pageWidth} < bounds.right && int64_t{view.pageHeight} < bounds.bottom)
    return ZOOM_ONE_TO_ONE;
  return ZOOM_FIT_ALL;
}

// The visible span is the client size in page units, capped at the page size. Each origin is then
// clamped into [0, page − visible] and to int32. Example: zoom 2, client 800, page 1000, originX
// 900 gives a visible span of 400, so the source x is 600.
SourcePoint sourcePointFor(const ViewState& view, int32_t clientRight, int32_t clientBottom) {
  const int64_t visibleWidth = std::min<int64_t>(truncated(clientRight / view.zoom), view.pageWidth);
  const int64_t visibleHeight = std::min<int64_t>(truncated(clientBottom / view.zoom), view.pageHeight);
  auto clampOrigin = [](double origin, int64_t page, int64_t visible) {
    const int64_t at = std::min<int64_t>(truncated(origin), page - visible);
    return static_cast<int32_t>(std::clamp<int64_t>(at, 0, INT32_MAX));
  };
  return {clampOrigin(view.originX, view.pageWidth, visibleWidth),
          clampOrigin(view.originY, view.pageHeight, visibleHeight)};
}

// r is in client pixels and is normalised first. It is then mapped to page units through the
// current scale and origin, with the edges counted inclusively (+1). If the rectangle is under one
// page unit, or the fitting scale exceeds 8, the function returns false and leaves the view
// unchanged. Example: zoom 1, origin 0, r 100..299 by 50..149, bounds 800 x 600 gives w = 200 and
// h = 100, so scale min(4, 6) = 4 and origin (100, 50).
bool zoomToRectangle(ViewState& view, ViewRect r, const ViewRect& bounds) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const double originX = std::trunc(r.left / view.zoom + view.originX);
  const double originY = std::trunc(r.top / view.zoom + view.originY);
  const int64_t w = truncated((static_cast<double>(r.right) - r.left + 1) / view.zoom);
  const int64_t h = truncated((static_cast<double>(r.bottom) - r.top + 1) / view.zoom);
  if (w == 0 || h == 0) return false;
  const double scale = std::min(static_cast<double>(bounds.right) / static_cast<double>(w),
                                static_cast<double>(bounds.bottom) / static_cast<double>(h));
  if (scale > MAX_RECTANGLE_ZOOM) return false;
  view.zoom = scale;
  view.originX = originX;
  view.originY = originY;
  return true;
}

// Client-pixel drag distances become page units by dividing by the zoom. Dragging right (end >
// start) lowers the origin, so the page follows the pointer.
void panByDrag(ViewState& view, int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
  view.originX += (static_cast<double>(startX) - endX) / view.zoom;
  view.originY += (static_cast<double>(startY) - endY) / view.zoom;
}

// The range end is the scaled page minus the client size, which can be negative when the page
// fits. The position is the origin in scaled units.
ScrollBarLayout scrollBarLayout(const ViewState& view, int32_t clientRight, int32_t clientBottom) {
  return {clampedToInt32(view.pageWidth * view.zoom - clientRight),
          clampedToInt32(view.pageHeight * view.zoom - clientBottom),
          clampedToInt32(view.originX * view.zoom), clampedToInt32(view.originY * view.zoom)};
}

// nullopt means the position is unchanged and nothing should move. The edge codes share the line
// steps. Example: full 2000 and window 800 give a line of 20 and a page of 200, and the result is
// kept in [0, 1200]. When full < window, only the floor of 0 applies.
std::optional<int32_t> scrolledPosition(const ScrollRequest& request) {
  const int64_t line = request.full / LINES_PER_PAGE;
  const int64_t page = request.full / PAGES_PER_SCALED_PAGE;
  int64_t position = request.current;
  switch (request.code) {
    case SB_THUMBTRACK: return std::nullopt;
    case SB_THUMBPOSITION:
      // A thumb release at the position that was last set is ignored.
      if (request.thumb == request.lastSet) return std::nullopt;
      position = request.thumb;
      break;
    case SB_LINELEFT:
    case SB_LEFT: position -= line; break;
    case SB_LINERIGHT:
    case SB_RIGHT: position += line; break;
    case SB_PAGELEFT: position -= page; break;
    case SB_PAGERIGHT: position += page; break;
    default: break;
  }
  position = std::max<int64_t>(position, 0);
  if (request.full >= request.window) position = std::min<int64_t>(position, request.full - request.window);
  return static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
}

}  // namespace quorlin
