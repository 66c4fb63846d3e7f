/*
 * Hands out 32-bit handles for shared objects from one process-wide table guarded by a single
 * mutex. A handle packs a slot index into its low 20 bits and that slot's generation above them.
 * add fills a slot and encodes it, while find and remove decode it through slotFor and also
 * require the stored object's kind. Removing bumps the slot's generation and queues the index, so
 * an old handle to a reused slot no longer matches.
 */
#include "handle_table.h"

namespace quorlin::platform {

HandleTable& HandleTable::instance() {
  static HandleTable table;
  return table;
}

uint32_t HandleTable::add(std::shared_ptr<HandleObject> object) {
  if (!object) return 0;
  std::lock_guard lock(mutex_);
  uint32_t index;
  // Reuse a slot only once many are free, so a stale handle meets a new
  // generation late rather than soon.
  if (freeSlots_.size() > MIN_FREE_BEFORE_REUSE || slots_.size() + 1 >= INDEX_MASK) {
    // Near the index limit with no freed slot left, 0 reports a full table.
    if (freeSlots_.empty()) return 0;
    index = freeSlots_.front();
    freeSlots_.pop_front();
  } else {
    // Slot value 0 is never used, so a valid handle is never 0.
    if (slots_.empty()) slots_.emplace_back();
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  ++liveByKind_[static_cast<size_t>(object->kind())];
  ++live_;
  slot.object = std::move(object);
  // Generation 1 and index 5 give (1 << 20) | 5 = 0x100005, and an 11-bit generation leaves bit 31
  // clear.
  return (static_cast<uint32_t>(slot.generation) << INDEX_BITS) | index;
}

const HandleTable::Slot* HandleTable::slotFor(uint32_t handle) const {
  const uint32_t index = handle & INDEX_MASK;
  const uint32_t generation = handle >> INDEX_BITS;
  // Callers already hold mutex_. Index 0 is never handed out, so handle 0 is always refused.
  if (index == 0 || index >= slots_.size()) return nullptr;
  const Slot& slot = slots_[index];
  if (!slot.object || slot.generation != generation) return nullptr;
  return &slot;
}

std::shared_ptr<HandleObject> HandleTable::find(uint32_t handle, HandleKind kind) const {
  std::lock_guard lock(mutex_);
  const Slot* slot = slotFor(handle);
  if (!slot || slot->object->kind() != kind) return nullptr;
  return slot->object;
}

std::shared_ptr<HandleObject> HandleTable::remove(uint32_t handle, HandleKind kind) {
  std::lock_guard lock(mutex_);
  const Slot* found = slotFor(handle);
  if (!found || found->object->kind() != kind) return nullptr;
  const uint32_t index = handle & INDEX_MASK;
  Slot& slot = slots_[index];
  std::shared_ptr<HandleObject> object = std::move(slot.object);
  slot.object.reset();
  const uint16_t next = static_cast<uint16_t>((slot.generation + 1) & GENERATION_MASK);
  // Generation 0x7FF wraps to 0, which is skipped, so generations cycle through 1 to 0x7FF.
  slot.generation = next != 0 ? next : 1;
  freeSlots_.push_back(index);
  --liveByKind_[static_cast<size_t>(kind)];
  --live_;
  return object;
}

size_t HandleTable::liveCount() const {
  std::lock_guard lock(mutex_);
  return live_;
}

size_t HandleTable::liveCount(HandleKind kind) const {
  std::lock_guard lock(mutex_);
  return liveByKind_[static_cast<size_t>(kind)];
}

}  // namespace quorlin::platform
