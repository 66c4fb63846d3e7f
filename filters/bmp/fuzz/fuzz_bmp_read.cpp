// GetFileInfo and GetFile on arbitrary bytes, from a memory image and from a
// file, through the same code the plug-in's exports call. Every page made is
// freed, and nothing may be left live.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quorlin/bmp/bmp_reader.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/unique_handles.h"

using namespace quorlin;

namespace {

// Every refusal says why.
void requireReason(const Error& error) {
  if (error.message.empty()) std::abort();
}

void readAndRelease(FileRequest& request) {
  const auto described = bmp::describeBmp(request);
  if (!described) return requireReason(described.error());
  LoadFeedback feedback;
  auto table = bmp::loadBmpPage(request, feedback);
  if (!table) return requireReason(table.error());
  {
    GlobalLockGuard lock(*table);
    const auto* entry = reinterpret_cast<const PageEntry*>(lock.data());
    if (request.kind == KIND_MONO_RASTER) freeRunImage(entry->image);
    else GlobalFree(entry->image);
    if (entry->palette) DeleteObject(entry->palette);
  }
  GlobalFree(*table);
}

std::string scratchPath() {
  return "/tmp/quorlin-fuzz-bmp-" + std::to_string(::getpid()) + ".bmp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t handles = QuorlinLiveHandles();
  {
    UniqueGlobal image = allocateGlobal(size, false);
    {
      GlobalLockGuard lock(image.get());
      if (size) std::memcpy(lock.data(), data, size);
    }
    FileRequest request{};
    request.memoryImage = image.get();
    request.sourceFlags = SOURCE_IN_MEMORY;
    readAndRelease(request);
  }
  {
    const std::string path = scratchPath();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
      if (size) std::fwrite(data, 1, size, file);
      std::fclose(file);
      FileRequest request{};
      copyText(request.fileName, path.c_str());
      readAndRelease(request);
      std::remove(path.c_str());
    }
  }
  if (QuorlinLiveHandles() != handles) std::abort();
  return 0;
}
