/*
 * Draws a one-line percentage on a terminal stream as the engine reports progress, and wipes it
 * when the object is destroyed. The constructor registers the static engineProgress and the object
 * itself as pointer handles, and attachTo stores both handles in a DocumentRecord. The engine then
 * calls engineProgress with the object's handle as context; it resolves the handle back to this
 * object and calls show. show remembers the widest line drawn, so the destructor can blank exactly
 * that many columns.
 */
#include "progress_line.h"

#include <algorithm>
#include <unistd.h>

#include "quorlin/platform/kernel.h"

namespace quorlin::cli {

bool ProgressLine::wanted(std::FILE* stream, bool quiet) {
  // isatty returns 1 only for a terminal, so a pipe or file gets no line.
  return !quiet && isatty(fileno(stream)) == 1;
}

ProgressLine::ProgressLine(std::string label, std::FILE* stream)
    : label_(std::move(label)), stream_(stream) {
  procHandle_ = UniquePointerHandle(
      QuorlinRegisterPointer(reinterpret_cast<void*>(&ProgressLine::engineProgress)));
  selfHandle_ = UniquePointerHandle(QuorlinRegisterPointer(this));
}

ProgressLine::~ProgressLine() {
  // Nothing was ever drawn, so there is nothing to wipe.
  if (width_ == 0) return;
  std::fprintf(stream_, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(stream_);
}

void ProgressLine::attachTo(DocumentRecord& record) const {
  record.progressProc = procHandle_.get();
  record.progressContext = selfHandle_.get();
}

void ProgressLine::show(int32_t percent) {
  percent = std::clamp(percent, 0, 100);
  // shown_ starts at -1, so the first call draws even at 0%, and repeated percentages cost no
  // writes.
  if (percent == shown_) return;
  shown_ = percent;
  const std::string line = "quorlin: " + label_ + "  " + std::to_string(percent) + "%";
  // Pads over a longer line drawn before.
  std::fprintf(stream_, "\r%s%*s", line.c_str(),
               static_cast<int>(width_ > line.size() ? width_ - line.size() : 0), "");
  std::fflush(stream_);
  width_ = std::max(width_, line.size());
}

int32_t WINAPIV ProgressLine::engineProgress(int32_t context, int32_t, int32_t percent) {
  // A context that resolves to no registered pointer is ignored, not dereferenced.
  auto* line = static_cast<ProgressLine*>(QuorlinResolvePointer(static_cast<DWORD>(context)));
  if (line) line->show(percent);
  return 1;  // go on: the line only watches
}

}  // namespace quorlin::cli
