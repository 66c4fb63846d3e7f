// A stream over a movable memory block, grown as it is written.
#include <algorithm>
#include <cstring>
#include <new>

#include "quorlin/platform/com.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/ref_counted.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::com {
namespace {

// Private: lets GetHGlobalFromStream recognise the streams made here.
constexpr IID IID_HGLOBAL_STREAM{0x4fdc1840, 0x0a55, 0x4557, {0x94, 0x9d, 0x6d, 0x5e, 0x9d, 0xff, 0xb0, 0x07}};

// The largest stream: sizes and positions travel as 32-bit counts here.
constexpr ULONGLONG MAX_STREAM_BYTES = 0x7FFFFFFFu;

// size_ is the logical length and may be smaller than the block's GlobalSize. A Seek can put
// position_ past size_.
class HGlobalStream final : public RefCounted<Offers<IStream, IID_IStream, IID_HGLOBAL_STREAM>> {
 public:
  HGlobalStream(HGLOBAL block, bool deleteOnRelease, ULONGLONG size)
      : block_(block), deleteOnRelease_(deleteOnRelease), size_(size) {}

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    // A position at or past the end gives 0 bytes.
    const ULONG available = position_ < size_ ? static_cast<ULONG>(size_ - position_) : 0;
    const ULONG taken = std::min(count, available);
    if (taken) {
      GlobalLockGuard bytes(block_);
      if (!bytes) return STG_E_READFAULT;
      std::memcpy(buffer, bytes.data() + position_, taken);
    }
    position_ += taken;
    if (read) *read = taken;
    // A short read still succeeds, with S_FALSE. For example, size 10, position 8 and count 5
    // gives 2 bytes, position 10 and S_FALSE.
    return taken == count ? S_OK : S_FALSE;
  }

  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (count == 0) return S_OK;
    // position_ is at most MAX_STREAM_BYTES and count fits in 32 bits, so this sum cannot overflow
    // 64 bits.
    const ULONGLONG end = position_ + count;
    if (end > MAX_STREAM_BYTES) return STG_E_MEDIUMFULL;
    if (end > size_) {
      const HRESULT grown = resize(end);
      if (FAILED(grown)) return grown;
    }
    // The block is locked only for the copy, because resize may move a movable block.
    GlobalLockGuard bytes(block_);
    if (!bytes) return STG_E_WRITEFAULT;
    std::memcpy(bytes.data() + position_, buffer, count);
    position_ = end;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override {
    LONGLONG base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(size_); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Rejects any target before 0 or beyond MAX_STREAM_BYTES, leaving position_ unchanged. From
    // END with size 100, a move of -101 fails and -100 gives 0.
    if (move < -base || move > static_cast<LONGLONG>(MAX_STREAM_BYTES) - base)
      return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(base + move);
    if (newPosition) *newPosition = position_;
    return S_OK;
  }

  HRESULT SetSize(ULONGLONG size) override {
    if (size > MAX_STREAM_BYTES) return STG_E_MEDIUMFULL;
    return resize(size);
  }

  HRESULT Stat(STATSTG* statistics, DWORD) override {
    if (!statistics) return STG_E_INVALIDPOINTER;
    // Only cbSize is filled in; the caller's other fields are left as they were.
    statistics->cbSize = size_;
    return S_OK;
  }

  HGLOBAL block() const { return block_; }

 private:
  ~HGlobalStream() {
    // Without deleteOnRelease the block outlives the stream and stays the caller's.
    if (deleteOnRelease_) GlobalFree(block_);
  }

  HRESULT resize(ULONGLONG size) {
    // A size within the current capacity only changes size_; the block is never shrunk.
    if (size > GlobalSize(block_)) {
      // Grow by half again, so that a stream written a little at a time stays linear.
      const ULONGLONG capacity = std::min(MAX_STREAM_BYTES, std::max(size, size + size / 2));
      if (!GlobalReAlloc(block_, static_cast<SIZE_T>(capacity), GMEM_MOVEABLE))
        return STG_E_MEDIUMFULL;
    }
    size_ = size;
    return S_OK;
  }

  HGLOBAL block_;
  bool deleteOnRelease_;
  ULONGLONG size_;
  ULONGLONG position_ = 0;
};

}  // namespace
}  // namespace quorlin::com

using quorlin::com::HGlobalStream;

extern "C" {

HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  quorlin::UniqueGlobal created;
  ULONGLONG size = 0;
  // A null block gets a fresh zero-size one, owned by `created` until the stream exists. A block
  // that is passed in starts the stream at its GlobalSize, and the position starts at 0.
  if (block == 0) {
    created = quorlin::allocateGlobal(0, true);
    if (!created) return E_OUTOFMEMORY;
    block = created.get();
  } else {
    constexpr UINT INVALID_BLOCK = 0x8000;
    if (GlobalFlags(block) == INVALID_BLOCK) return E_INVALIDARG;
    size = GlobalSize(block);
  }
  auto* made = new (std::nothrow) HGlobalStream(block, deleteOnRelease != FALSE, size);
  // Here `created` still owns a freshly made block, so it is freed on return.
  if (!made) return E_OUTOFMEMORY;
  // A block the stream made belongs to the stream or, without deleteOnRelease, to the caller.
  created.release();
  *stream = made;
  return S_OK;
}

HRESULT WINAPI GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
  if (!stream || !block) return E_INVALIDARG;
  *block = 0;
  HGlobalStream* ours = nullptr;
  // Only streams made here answer the private IID.
  if (FAILED(stream->QueryInterface(quorlin::com::IID_HGLOBAL_STREAM, reinterpret_cast<void**>(&ours))))
    return E_INVALIDARG;
  *block = ours->block();
  // Drops the reference the query added, so the call leaves the stream's count as it was.
  ours->Release();
  return S_OK;
}

}  // extern "C"
