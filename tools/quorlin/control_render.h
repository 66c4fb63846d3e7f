// Rendering a view the way a host sees it: the viewer control in a headless
// window of the requested size, driven through dispatch, its picture saved.
#pragma once

#include <functional>
#include <string>

#include "quorlin/control/host.h"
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

// Hosts the control in a headless window of the view's size, opens the file
// and arranges the view as asked; then hands the control to `use`.
Status withControlView(const ControlRenderRequest& request,
                       const std::function<Status(control::HostedControl&)>& use);

// Sets Action and lets the window paint, which carries the action out.
Status actOn(control::HostedControl& host, int16_t action);

}  // namespace quorlin::cli
