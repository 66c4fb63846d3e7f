// The process-wide handle table. Every handle the runtime gives out (memory
// blocks, files, modules, pointers, registry keys, GDI objects) is a 32-bit
// value naming a slot and the slot's generation, so a stale or foreign handle
// is recognised and refused instead of reaching freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <deque>
#include <vector>

#include "quorlin/platform/win_types.h"

namespace quorlin::platform {

enum class HandleKind : uint8_t {
  Memory = 1,
  File,
  Module,
  Pointer,
  RegistryKey,
  Palette,
  DeviceContext,
  Bitmap,
  Pen,
  Brush,
  Font,
  Window,
  Menu,
  Count
};

class HandleObject {
 public:
  virtual ~HandleObject() = default;
  virtual HandleKind kind() const noexcept = 0;
};

// Exported only so that the runtime's own tests can reach it.
class QUORLIN_EXPORT HandleTable {
 public:
  static HandleTable& instance();

  // Returns 0 when the table is full.
  uint32_t add(std::shared_ptr<HandleObject> object);

  // The object behind `handle` if it is live and of `kind`, else null.
  std::shared_ptr<HandleObject> find(uint32_t handle, HandleKind kind) const;

  template <class T>
  std::shared_ptr<T> find(uint32_t handle) const {
    return std::static_pointer_cast<T>(find(handle, T::HANDLE_KIND));
  }

  // Takes the object out of the table; null when the handle is not live and of `kind`.
  std::shared_ptr<HandleObject> remove(uint32_t handle, HandleKind kind);

  size_t liveCount() const;
  size_t liveCount(HandleKind kind) const;

 private:
  struct Slot {
    std::shared_ptr<HandleObject> object;
    uint16_t generation = 1;
  };

  static constexpr unsigned INDEX_BITS = 20;
  static constexpr uint32_t INDEX_MASK = (1u << INDEX_BITS) - 1;
  static constexpr uint32_t GENERATION_MASK = 0x7FF;  // bit 31 stays clear
  static constexpr size_t MIN_FREE_BEFORE_REUSE = 1024;

  const Slot* slotFor(uint32_t handle) const;

  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
  std::deque<uint32_t> freeSlots_;  // oldest freed slot first, so generations stay apart
  size_t live_ = 0;
  size_t liveByKind_[static_cast<size_t>(HandleKind::Count)] = {};
};

}  // namespace quorlin::platform
