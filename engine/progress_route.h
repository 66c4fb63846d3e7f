// The progress of one engine call that reaches a plug-in or draws a large
// page, passed on to the control whose document record the call works on;
// the control may ask to stop.
#pragma once

#include <cstdint>

#include "quorlin/engine/records.h"

namespace quorlin::engine {

// Lives for one call, on the calling thread. A plug-in reports through a
// callback that carries nothing but the percentage, so the callback finds
// the route of its own thread; routes nest (a document page made while a
// page is drawn), and the innermost one hears the plug-in.
class ProgressRoute {
 public:
  explicit ProgressRoute(const DocumentRecord& record);
  ~ProgressRoute();
  ProgressRoute(const ProgressRoute&) = delete;
  ProgressRoute& operator=(const ProgressRoute&) = delete;

  // Passes `percent` on to the record's control; false when it asks to stop.
  bool forward(int32_t percent);
  bool stopRequested() const { return stopRequested_; }

  // The ProgressProc the engine hands to plug-ins: the calling thread's
  // route hears it; with none, the plug-in goes on.
  static int32_t WINAPI fromPlugin(int32_t percent);

 private:
  const DocumentRecord& record_;
  ProgressRoute* outer_;
  bool stopRequested_ = false;
};

}  // namespace quorlin::engine
