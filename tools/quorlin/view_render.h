// Rendering a view of a document page through the engine into a bitmap, the
// way the control does: its first zoom, then rotation, zooms and origin.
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

// The render request of a view, as the control fills it (the destination
// rectangle's pointer handle is the caller's).
RenderParams renderParamsFor(const Document& doc, const ViewState& view, const ViewRequest& request);

// A 32-bit bitmap of the view; the caller deletes it.
Expected<HBITMAP> renderView(Document& doc, const ViewRequest& request);

// A whole page at full resolution (scale 1, no rotation).
Expected<HBITMAP> renderFullPage(Document& doc, int32_t page);

}  // namespace quorlin::cli
