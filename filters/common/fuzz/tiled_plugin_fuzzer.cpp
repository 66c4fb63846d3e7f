// Feeds arbitrary bytes to a tiled Group 4 plug-in's GetFileInfo and GetFile
// as a file, and checks that a call leaves no block behind other than what it
// hands over. Built once for each plug-in (TILED_PLUGIN_NAME names it).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/run_image.h"

extern "C" int32_t WINAPI GetFileInfo(quorlin::FileRequest* request);
extern "C" int32_t WINAPI GetFile(quorlin::FileRequest* request, int32_t);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorlin;
  static const std::string path =
      std::string("/tmp/") + TILED_PLUGIN_NAME + "-fuzz-" + std::to_string(::getpid()) + ".tg4";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  const size_t blocks = QuorlinLiveGlobalBlocks();
  FileRequest request{};
  copyText(request.fileName, path.c_str());
  GetFileInfo(&request);
  if (GetFile(&request, 0) == 1) {
    GlobalLockGuard table(request.pageTable);
    const HGLOBAL image = reinterpret_cast<const PageEntry*>(table.data())->image;
    table.unlock();
    if (!RunImageReader::open(image).ok()) std::abort();
    freeRunImage(image);
    GlobalFree(request.pageTable);
  }
  if (QuorlinLiveGlobalBlocks() != blocks) std::abort();
  return 0;
}
