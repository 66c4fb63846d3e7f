// RAII owners for the runtime's handles, for use inside modules. Raw handles
// appear only at C boundaries, released into records when ownership passes.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "quorlin/platform/kernel.h"

namespace quorlin {

// Owns a handle and calls Close on it once.
template <auto Close, HANDLE Invalid = 0>
class UniqueHandle {
 public:
  // The empty state holds Invalid: INVALID_HANDLE_VALUE for UniqueFile, 0 for the other aliases.
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  // release() leaves the source holding Invalid, so its destructor closes nothing and the handle
  // is closed exactly once, here.
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // reset closes whatever this owner held before it takes the other's handle.
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  // Both 0 and Invalid count as empty, so a UniqueFile built from either a failed CreateFileA or a
  // 0 handle tests false.
  explicit operator bool() const { return handle_ != 0 && handle_ != Invalid; }
  // The caller takes ownership of the returned handle; this owner is left empty and will not close
  // it.
  HANDLE release() { return std::exchange(handle_, Invalid); }
  void reset(HANDLE handle = Invalid) {
    // Close is skipped for 0 and Invalid, so resetting an empty owner only stores the new value.
    if (handle_ != 0 && handle_ != Invalid) Close(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = Invalid;
};

namespace detail {
inline void freeGlobal(HGLOBAL h) { GlobalFree(h); }
inline void closeFile(HANDLE h) { CloseHandle(h); }
inline void freeModule(HMODULE h) { FreeLibrary(h); }
inline void releasePointer(DWORD h) { QuorlinReleasePointer(h); }
}  // namespace detail

using UniqueGlobal = UniqueHandle<detail::freeGlobal>;
using UniqueFile = UniqueHandle<detail::closeFile, INVALID_HANDLE_VALUE>;
using UniqueModule = UniqueHandle<detail::freeModule>;
using UniquePointerHandle = UniqueHandle<detail::releasePointer>;

// The block is always movable; a failed GlobalAlloc returns 0, which yields an owner that tests
// false.
inline UniqueGlobal allocateGlobal(size_t bytes, bool zeroFill) {
  return UniqueGlobal(GlobalAlloc(GMEM_MOVEABLE | (zeroFill ? GMEM_ZEROINIT : 0), bytes));
}

// Holds a block locked and shows it as bytes; unlocks on destruction.
class GlobalLockGuard {
 public:
  GlobalLockGuard() = default;
  // The span covers GlobalSize bytes of the locked block; if the lock fails, block_ is cleared so
  // the guard tests false and never calls GlobalUnlock.
  explicit GlobalLockGuard(HGLOBAL block) : block_(block) {
    auto* data = static_cast<uint8_t*>(GlobalLock(block));
    if (data) bytes_ = std::span<uint8_t>(data, GlobalSize(block));
    else block_ = 0;
  }
  ~GlobalLockGuard() { unlock(); }
  // The source is emptied so that only one guard unlocks the block.
  GlobalLockGuard(GlobalLockGuard&& other) noexcept
      : block_(std::exchange(other.block_, 0)), bytes_(std::exchange(other.bytes_, {})) {}
  GlobalLockGuard& operator=(GlobalLockGuard&& other) noexcept {
    if (this != &other) {
      // Any block this guard already holds is unlocked before it takes the other's.
      unlock();
      block_ = std::exchange(other.block_, 0);
      bytes_ = std::exchange(other.bytes_, {});
    }
    return *this;
  }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

  explicit operator bool() const { return block_ != 0; }
  std::span<uint8_t> bytes() const { return bytes_; }
  uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  // Clearing block_ and the span makes a second unlock, or the destructor after an explicit
  // unlock, do nothing; data() then returns null.
  void unlock() {
    if (block_) GlobalUnlock(block_);
    block_ = 0;
    bytes_ = {};
  }

 private:
  HGLOBAL block_ = 0;
  std::span<uint8_t> bytes_;
};

}  // namespace quorlin
