// QueryCompression and SaveData on an arbitrary block taken as a packed DIB.
// The first byte picks the question; the rest is the block.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quorlin/bmp/bmp_writer.h"
#include "quorlin/platform/unique_handles.h"

using namespace quorlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t handles = QuorlinLiveHandles();
  const int32_t question = data[0] % 4;
  {
    UniqueGlobal block = allocateGlobal(size - 1, false);
    {
      GlobalLockGuard lock(block.get());
      if (size > 1) std::memcpy(lock.data(), data + 1, size - 1);
    }
    int32_t answer = -1;
    bmp::queryCompression(&answer, block.get(), question);
    if (answer != -1 && answer != 1) std::abort();

    const std::string path = "/tmp/quorlin-fuzz-bmp-save-" + std::to_string(::getpid()) + ".bmp";
    SaveRequest request{};
    request.imageType = 1;
    request.image = block.get();
    const int32_t result = bmp::saveDib(path.c_str(), request);
    if (result != SAVE_WRITTEN) std::abort();
    std::remove(path.c_str());
  }
  if (QuorlinLiveHandles() != handles) std::abort();
  return 0;
}
