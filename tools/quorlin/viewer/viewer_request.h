// What `quorlin view` hands to the window module libquorlin_viewer.so, which
// it loads at run time so that the command-line host itself never needs Qt.
#pragma once

#include <cstdint>

#include "quorlin/platform/win_types.h"

struct QuorlinViewRequest {
  uint32_t size;             // sizeof(QuorlinViewRequest), checked by the module
  const char* file;
  const char* filterFolder;  // null: the control's own folder
  int32_t page;
  int32_t width;             // the control's client area; 0: a size that fits the screen
  int32_t height;
  double rotation;
  const char* const* zooms;  // all, width, 1:1, in, out or a scale, in order
  int32_t zoomCount;
  int32_t hasOrigin;
  double originX;
  double originY;
  int16_t rasterScale;  // the control's RasterScale
};

// Shows the view in a window until the window is closed: 0, or 1 after one
// line on stderr (no display, or the file cannot be shown).
extern "C" QUORLIN_EXPORT int QuorlinViewerMain(const QuorlinViewRequest* request);
using QuorlinViewerMainProc = int (*)(const QuorlinViewRequest*);
