#include "progress_route.h"

#include "quorlin/platform/kernel.h"

namespace quorlin::engine {
namespace {

// The innermost route of this thread. Per thread, not per process: each
// call's progress stays with the thread that made the call.
thread_local ProgressRoute* innermostRoute = nullptr;

}  // namespace

ProgressRoute::ProgressRoute(const DocumentRecord& record)
    : record_(record), outer_(innermostRoute) {
  innermostRoute = this;
}

ProgressRoute::~ProgressRoute() { innermostRoute = outer_; }

bool ProgressRoute::forward(int32_t percent) {
  if (!record_.progressProc) return true;
  auto proc = reinterpret_cast<EngineProgressProc>(QuorlinResolvePointer(record_.progressProc));
  if (!proc) return true;
  const bool goOn = proc(static_cast<int32_t>(record_.progressContext), 0, percent) != 0;
  if (!goOn) stopRequested_ = true;
  return goOn;
}

int32_t WINAPI ProgressRoute::fromPlugin(int32_t percent) {
  return innermostRoute == nullptr || innermostRoute->forward(percent) ? 1 : 0;
}

}  // namespace quorlin::engine
