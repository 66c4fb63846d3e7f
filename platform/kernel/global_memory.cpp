// Movable global memory. A block is a heap buffer owned by a table entry; a
// movable block may change address whenever it is reallocated while unlocked,
// which is what "movable" promises callers.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "handle_table.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform {
namespace {

std::atomic<size_t> liveBlocks{0};
std::atomic<size_t> liveBytes{0};

struct FreeDeleter {
  void operator()(uint8_t* p) const noexcept { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Allocates at least one byte so that a zero-size block still has an address.
Buffer allocateBuffer(size_t bytes, bool zero) {
  const size_t physical = bytes == 0 ? 1 : bytes;
  void* p = zero ? std::calloc(physical, 1) : std::malloc(physical);
  return Buffer(static_cast<uint8_t*>(p));
}

class GlobalBlock final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Memory;

  GlobalBlock(Buffer buffer, size_t size, UINT flags)
      : buffer_(std::move(buffer)), size_(size), flags_(flags) {
    ++liveBlocks;
    liveBytes += size_;
  }
  ~GlobalBlock() override {
    --liveBlocks;
    liveBytes -= size_;
  }
  HandleKind kind() const noexcept override { return HANDLE_KIND; }

  std::mutex mutex;  // guards the fields below against concurrent lock/realloc

  uint8_t* data() const { return buffer_.get(); }
  size_t size() const { return size_; }
  bool movable() const { return (flags_ & GMEM_MOVEABLE) != 0; }
  uint32_t lockCount = 0;

  void shrinkInPlace(size_t size) {
    liveBytes -= size_ - size;
    size_ = size;
  }

  void replace(Buffer buffer, size_t size) {
    liveBytes -= size_;
    liveBytes += size;
    buffer_ = std::move(buffer);
    size_ = size;
  }

 private:
  Buffer buffer_;
  size_t size_;
  UINT flags_;
};

std::shared_ptr<GlobalBlock> findBlock(HGLOBAL handle) {
  auto block = HandleTable::instance().find<GlobalBlock>(handle);
  if (!block) SetLastError(ERROR_INVALID_HANDLE);
  return block;
}

// Reallocation: an unlocked movable block always moves (so a caller that kept a
// stale pointer fails fast under sanitizers); a locked or fixed block keeps its
// address and may only shrink. Growth is always zero-filled, so no stale heap
// bytes are ever handed out, whether or not the caller asked for zeroing.
bool resizeBlock(GlobalBlock& block, size_t bytes) {
  const bool canMove = block.movable() && block.lockCount == 0;
  if (!canMove) {
    if (bytes > block.size()) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    block.shrinkInPlace(bytes);
    return true;
  }
  Buffer fresh = allocateBuffer(bytes, false);
  if (!fresh) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const size_t kept = std::min(bytes, block.size());
  std::memcpy(fresh.get(), block.data(), kept);
  if (bytes > kept) std::memset(fresh.get() + kept, 0, bytes - kept);
  block.replace(std::move(fresh), bytes);
  return true;
}

}  // namespace
}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  Buffer buffer = allocateBuffer(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!buffer) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto block = std::make_shared<GlobalBlock>(std::move(buffer), bytes, flags & GMEM_MOVEABLE);
  const HGLOBAL handle = HandleTable::instance().add(std::move(block));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

void* WINAPI GlobalLock(HGLOBAL handle) {
  auto block = findBlock(handle);
  if (!block) return nullptr;
  std::lock_guard lock(block->mutex);
  if (block->size() == 0) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (block->movable() && block->lockCount < 0xFF) ++block->lockCount;
  return block->data();
}

BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
  auto block = findBlock(handle);
  if (!block) return FALSE;
  std::lock_guard lock(block->mutex);
  if (block->lockCount == 0) {
    SetLastError(block->movable() ? ERROR_NOT_LOCKED : NO_ERROR);
    return FALSE;
  }
  if (--block->lockCount == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
  if (handle == 0) return 0;
  if (!HandleTable::instance().remove(handle, HandleKind::Memory)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return handle;
  }
  return 0;
}

SIZE_T WINAPI GlobalSize(HGLOBAL handle) {
  auto block = findBlock(handle);
  if (!block) return 0;
  std::lock_guard lock(block->mutex);
  return block->size();
}

UINT WINAPI GlobalFlags(HGLOBAL handle) {
  auto block = findBlock(handle);
  if (!block) return 0x8000;  // GMEM_INVALID_HANDLE
  std::lock_guard lock(block->mutex);
  return block->lockCount & 0xFF;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags) {
  auto block = findBlock(handle);
  if (!block) return 0;
  if (flags & GMEM_MODIFY) return handle;  // attributes only; nothing to change here
  std::lock_guard lock(block->mutex);
  if (!resizeBlock(*block, bytes)) return 0;
  return handle;
}

SIZE_T WINAPI QuorlinLiveGlobalBlocks() { return liveBlocks.load(); }
SIZE_T WINAPI QuorlinLiveGlobalBytes() { return liveBytes.load(); }
SIZE_T WINAPI QuorlinLiveHandles() { return HandleTable::instance().liveCount(); }

}  // extern "C"
