// Rendering a view the way a host sees it: the viewer control in a headless
// window of the requested size, driven through dispatch, its picture saved.
#pragma once

#include <string>

#include "quorlin/filters/expected.h"
#include "view_render.h"

namespace quorlin::cli {

struct ControlRenderRequest {
  std::string file;
  std::string filterFolder;  // empty: the control's own folder
  ViewRequest view;
};

// Opens the file with rView, then turns, zooms and moves the view as asked
// and writes the control's picture to `pngPath`.
Status renderThroughControl(const ControlRenderRequest& request, const std::string& pngPath);

}  // namespace quorlin::cli
