// `quorlin view` loads the window module libquorlin_viewer.so from the
// control's folder only when asked to show a window, so that `quorlin`
// starts and runs its other commands on machines without Qt or a display.
#include "view_command.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorlin/control/type_library.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/unique_handles.h"
#include "viewer/viewer_request.h"

namespace quorlin::cli {
namespace {

constexpr const char* VIEWER_MODULE = "libquorlin_viewer.so";

// An unset variable gives an empty string, so unset and empty are treated alike.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Qt's X11 platform (the default) needs DISPLAY; other platforms (offscreen,
// a VNC server) bring their own screen.
bool hasDisplay() {
  // A platform set to anything not starting with "xcb", such as "offscreen", counts as a display
  // without `DISPLAY`. An unset, empty or xcb platform needs a non-empty `DISPLAY`.
  const std::string platform = environment("QT_QPA_PLATFORM");
  if (!platform.empty() && platform.rfind("xcb", 0) != 0) return true;
  return !environment("DISPLAY").empty();
}

// Finds the module that contains `GlobalAlloc` and returns its folder, where the viewer module is
// sought. It returns "." if that module is not found, or if its path fills the whole buffer. In
// that case `file` is empty and has no separator.
std::string runtimeFolder() {
  HMODULE runtime = 0;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<const char*>(&GlobalAlloc),
                          &runtime))
    return ".";
  // Holds the module handle taken above and releases it when the function returns.
  const UniqueModule held(runtime);
  char path[4096];
  const DWORD length = GetModuleFileNameA(held.get(), path, sizeof path);
  const std::string file(path, length < sizeof path ? length : 0);
  const size_t separator = file.find_last_of('/');
  return separator == std::string::npos ? std::string(".") : file.substr(0, separator);
}

// Scale-to-gray wins when both flags are set. With neither flag, normal scaling is used.
int16_t rasterScaleOf(uint32_t rasterFlags) {
  if (rasterFlags & RENDER_SCALE_TO_GRAY) return control::RASTER_SCALE_TO_GRAY;
  if (rasterFlags & RENDER_PRESERVE_BLACK) return control::RASTER_SCALE_PRESERVE_BLACK;
  return control::RASTER_SCALE_NORMAL;
}

}  // namespace

// The display is checked before loading anything, so a machine without one never loads the Qt
// module. A missing module or a missing `QuorlinViewerMain` export both end with exit 1.
int runView(const Options& options) {
  if (!hasDisplay()) {
    std::fprintf(stderr, "quorlin: no display to show a window on (DISPLAY is not set)\n");
    return 1;
  }
  const std::string path = runtimeFolder() + "/" + VIEWER_MODULE;
  const UniqueModule viewer(LoadLibraryA(path.c_str()));
  const auto main = viewer ? reinterpret_cast<QuorlinViewerMainProc>(GetProcAddress(viewer.get(), "QuorlinViewerMain"))
                           : nullptr;
  if (!main) {
    std::fprintf(stderr, "quorlin: cannot load the window module %s (is Qt 6 installed?)\n", path.c_str());
    return 1;
  }
  // These pointers point into the strings of `options`, which stay alive until `main` returns.
  std::vector<const char*> zooms;
  for (const std::string& word : options.view.zooms) zooms.push_back(word.c_str());
  QuorlinViewRequest request{};
  // The viewer refuses a request whose size field differs from its own struct.
  request.size = sizeof request;
  request.file = options.file.c_str();
  // A null filter folder tells the viewer to leave the filter path as it is. A page of 0 and a
  // width or height of 0 mean not given; the viewer then picks its default client size.
  request.filterFolder = options.filterFolder.empty() ? nullptr : options.filterFolder.c_str();
  request.page = options.page.value_or(0);
  request.width = options.sizeGiven ? options.view.width : 0;
  request.height = options.sizeGiven ? options.view.height : 0;
  request.rotation = options.view.rotation;
  request.zooms = zooms.data();
  request.zoomCount = static_cast<int32_t>(zooms.size());
  request.hasOrigin = options.view.origin ? 1 : 0;
  if (options.view.origin) {
    request.originX = options.view.origin->first;
    request.originY = options.view.origin->second;
  }
  request.rasterScale = rasterScaleOf(options.view.rasterFlags);
  // The viewer module stays loaded for the whole call and is unloaded when `viewer` goes out of
  // scope after `main` returns.
  return main(&request);
}

}  // namespace quorlin::cli
