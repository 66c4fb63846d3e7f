// The geometry of the control's view: which part of the current page it shows
// and at what scale. Pure arithmetic over the view state, shared by the
// control's paint and by hosts that render views without a window.
#pragma once

#include <cstdint>
#include <optional>

#include "quorlin/engine/records.h"

namespace quorlin {

constexpr int ZOOM_FIT_ALL = 1021;
constexpr int ZOOM_ONE_TO_ONE = 1022;
constexpr int ZOOM_IN = 1023;
constexpr int ZOOM_OUT = 1024;
constexpr int ZOOM_FIT_WIDTH = 1025;
constexpr int ZOOM_INITIAL_VIEW = 1036;

struct ViewRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct ViewState {
  double zoom = 1.0;     // device pixels per page unit
  double originX = 0.0;  // page point shown at the window's top left
  double originY = 0.0;
  uint32_t pageWidth = 0;  // the current page's size after rotation
  uint32_t pageHeight = 0;
  uint16_t kind = 0;       // the document's kind code
};

struct ZoomLimits {
  double lower;
  double upper;
};

// 0.01 to 16 for pages; for drawings (kinds 4 and 32) the scaled page stays
// within 32000 pixels and the lower limit is 1/65535.
ZoomLimits zoomLimits(const ViewState& view);

// Sets the scale by `code` for a paint over `bounds`, keeps the origin inside
// the page, and tells whether anything is left to scroll. `initialView` is
// used by ZOOM_INITIAL_VIEW only.
void setZoom(ViewState& view, int code, const ViewRect& bounds, const ViewRect& initialView = {});

// The first zoom of a newly opened document.
int firstZoomCode(bool hasInitialView, bool pagedDocument, const ViewState& view,
                  const ViewRect& bounds);

// The page point drawn at the top left: the origin truncated and kept inside
// the page, given the client area's right and bottom edges.
struct SourcePoint {
  int32_t x;
  int32_t y;
};
SourcePoint sourcePointFor(const ViewState& view, int32_t clientRight, int32_t clientBottom);

// Zoom window and zoom area: the client rectangle `r` becomes the view.
// False (and nothing changed) for a rectangle under one page unit or one that
// would enlarge more than eightfold.
bool zoomToRectangle(ViewState& view, ViewRect r, const ViewRect& bounds);

// Pan: the page moves with the drag from `start` to `end` (client pixels).
void panByDrag(ViewState& view, int32_t startX, int32_t startY, int32_t endX, int32_t endY);

// Scroll bars of the view in a client area: each range runs from 0 to the
// scaled page's overhang (0 or below: no room), each position is the origin
// in pixels.
struct ScrollBarLayout {
  int32_t horizontalEnd;
  int32_t verticalEnd;
  int32_t horizontalPosition;
  int32_t verticalPosition;
};
ScrollBarLayout scrollBarLayout(const ViewState& view, int32_t clientRight, int32_t clientBottom);

// One scroll message along one axis. `full` is the scaled page's extent and
// `window` the client area's, in pixels; `current` the bar's position and
// `lastSet` the position the previous scroll set. A line is a hundredth of
// the page and a page a tenth; the edge codes move by a line. Nothing (no
// move at all) for thumb tracking and for a thumb released where it was
// last set; otherwise the new position, kept from 0 to full - window.
struct ScrollRequest {
  int code;
  int32_t thumb;
  int32_t current;
  int32_t lastSet;
  int64_t full;
  int32_t window;
};
std::optional<int32_t> scrolledPosition(const ScrollRequest& request);

}  // namespace quorlin
