// What one load tells its caller besides its result: progress as it goes,
// through the request's callback, and at the end the warning of a file that
// was damaged but read as far as it goes. One object a load, so that no
// state outlives the call or is shared between calls.
#pragma once

#include <cstdint>

#include "quorlin/filters/last_error.h"
#include "quorlin/filters/plugin_records.h"

namespace quorlin {

class LoadFeedback {
 public:
  // `progress` is the pointer handle of a ProgressProc, or 0 for none.
  explicit LoadFeedback(DWORD progress = 0) : progress_(progress) {}
  static LoadFeedback of(const FileRequest& request) { return LoadFeedback(request.progress); }

  // Reports a percentage done; false when the caller asks to stop.
  bool report(int32_t percent) const {
    if (progress_ == 0) return true;
    auto proc = reinterpret_cast<ProgressProc>(QuorlinResolvePointer(progress_));
    return proc == nullptr || proc(percent) != 0;
  }

  // Keeps the first warning; later ones are only counted.
  void warn(Error warning) {
    if (first_) ++more_;
    else first_ = std::move(warning);
  }

  // The first warning, saying how many more there were; none for an undamaged file.
  Warning warning() const {
    if (!first_ || more_ == 0) return first_;
    Error summary = *first_;
    summary.message += " (and " + groupedNumber(more_) + (more_ == 1 ? " more warning)" : " more warnings)");
    return summary;
  }

 private:
  DWORD progress_;
  Warning first_;
  uint64_t more_ = 0;
};

// The error of a load that its caller stopped.
inline Error stoppedByCaller() { return fail(ErrorKind::Stopped, "loading was stopped"); }

}  // namespace quorlin
