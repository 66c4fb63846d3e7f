// Feeds arbitrary bytes to a tiled Group 4 plug-in's GetFileInfo and GetFile
// as a file, and checks that every refusal gives its reason as the thread's
// last error and that a call leaves no block behind other than what it hands
// over. Built once for each plug-in (TILED_PLUGIN_NAME names it).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quorlin/filters/last_error.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/run_image.h"

extern "C" int32_t WINAPI GetFileInfo(quorlin::FileRequest* request);
extern "C" int32_t WINAPI GetFile(quorlin::FileRequest* request, int32_t);

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// A call's answer: 1, or 0 with a reason of a known kind.
void requireReasonUnless(int32_t answer) {
  if (answer == 1) return;
  const auto reason = quorlin::lastError();
  require(reason.has_value() && !reason->message.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorlin;
  const std::string path =
      std::string("/tmp/") + TILED_PLUGIN_NAME + "-fuzz-" + std::to_string(::getpid()) + ".tg4";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  const size_t blocks = QuorlinLiveGlobalBlocks();
  FileRequest request{};
  copyText(request.fileName, path.c_str());
  requireReasonUnless(GetFileInfo(&request));
  const int32_t got = GetFile(&request, 0);
  requireReasonUnless(got);
  if (got == 1) {
    GlobalLockGuard table(request.pageTable);
    const HGLOBAL image = reinterpret_cast<const PageEntry*>(table.data())->image;
    table.unlock();
    require(RunImageReader::open(image).ok());
    freeRunImage(image);
    GlobalFree(request.pageTable);
  }
  std::remove(path.c_str());
  require(QuorlinLiveGlobalBlocks() == blocks);
  return 0;
}
