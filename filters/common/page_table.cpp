/*
 * Builds a page table of one entry: a new zero-filled global block holding a copy of the caller's
 * entry, left unlocked so it can be handed over.
 */
#include "quorlin/filters/page_table.h"

#include <cstring>

namespace quorlin {

Expected<UniqueGlobal> makeSinglePageTable(const PageEntry& entry) {
  UniqueGlobal table = allocateGlobal(sizeof(PageEntry), true);
  GlobalLockGuard lock(table.get());
  if (!lock) return fail(ErrorKind::OutOfMemory, "memory ran out for the page table");
  std::memcpy(lock.data(), &entry, sizeof entry);
  lock.unlock();
  return table;
}

}  // namespace quorlin
