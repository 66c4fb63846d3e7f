// Views of a document page worked out the way the control does (its first
// zoom, then rotation, zooms and origin), for quick views of the displayed
// part; and whole pages rendered at full resolution.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine_session.h"
#include "quorlin/control/view_geometry.h"
#include "quorlin/platform/gdi.h"

namespace quorlin::cli {

struct ViewRequest {
  int32_t page = 0;
  int32_t width = 0;  // the control's client size
  int32_t height = 0;
  double rotation = 0;
  std::vector<std::string> zooms;  // all, width, 1:1, in, out, or a scale
  std::optional<std::pair<double, double>> origin;
  uint32_t rasterFlags = 0;  // RENDER_SCALE_TO_GRAY or RENDER_PRESERVE_BLACK
};

// The view state after the request's steps; an error for a bad zoom word or page.
Expected<ViewState> viewFor(Document& doc, const ViewRequest& request);

// A whole page at full resolution (scale 1, no rotation).
Expected<HBITMAP> renderFullPage(Document& doc, int32_t page);

}  // namespace quorlin::cli
