// The progress line on standard error: "quorlin: NAME  42%", rewritten in
// place as the engine reports progress while it loads a document, and wiped
// when the work ends. Shown only on a terminal, and never when asked to be
// quiet, so pipes and logs see nothing of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "quorlin/engine/records.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::cli {

class ProgressLine {
 public:
  // Whether a line belongs on `stream`: a terminal, and not quiet.
  static bool wanted(std::FILE* stream, bool quiet);

  ProgressLine(std::string label, std::FILE* stream);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Hands the engine this line as the record's progress callback.
  void attachTo(DocumentRecord& record) const;
  // Draws the line at `percent` (clamped to 0..100) when it changed.
  void show(int32_t percent);

 private:
  static int32_t WINAPIV engineProgress(int32_t context, int32_t, int32_t percent);

  std::string label_;
  std::FILE* stream_;
  int32_t shown_ = -1;
  size_t width_ = 0;  // of the line drawn, to wipe it
  UniquePointerHandle procHandle_;
  UniquePointerHandle selfHandle_;
};

}  // namespace quorlin::cli
