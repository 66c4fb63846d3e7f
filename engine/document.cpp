/*
 * Owns the pictures and blocks a filter handed over for one document. adoptLoad and adoptPages
 * take the record's page table and layout block, freeing any they replace, and restoreInto hands
 * them back before a plug-in page call. The page table is a global memory block of PageEntry
 * records, copied in and out with memcpy under a lock. Every index is checked against entriesHeld,
 * so a page count larger than the block never reads past its end. releasePictures frees each
 * page's picture by the document's kind, then the table and layout block, and zeroes every handle.
 */
#include "document.h"

#include <algorithm>
#include <cstring>

#include "quorlin/filters/run_image.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::engine {
namespace {

// The most page entries the table block can hold, whatever the count says.
int32_t entriesHeld(HGLOBAL table, int32_t count) {
  // GlobalSize gives the block's size in bytes: a count of 10 in a block holding 6 entries yields
  // 6, and a negative count yields 0.
  const size_t capacity = GlobalSize(table) / sizeof(PageEntry);
  return count < 0 ? 0 : static_cast<int32_t>(std::min<size_t>(capacity, static_cast<size_t>(count)));
}

void freePicture(uint16_t kind, const PageEntry& entry) {
  if (entry.image) {
    // Mono raster pages hold run images, which have their own free; the images of every other kind
    // are global blocks.
    if (kind == KIND_MONO_RASTER) freeRunImage(entry.image);
    else GlobalFree(entry.image);
  }
  if (entry.palette) DeleteObject(entry.palette);
}

}  // namespace

void Document::adoptLoad(const DocumentRecord& record) {
  loaded_ = true;
  kind_ = record.kind;
  adoptPages(record);
}

void Document::adoptPages(const DocumentRecord& record) {
  // A record that still carries the same table, as after restoreInto, keeps it. releasePictures
  // also frees and zeroes the layout block, so the next step then finds none to free.
  if (record.pageTable != pageTable_ && pageTable_ != 0) releasePictures();
  if (record.docState != docState_ && docState_ != 0) GlobalFree(docState_);
  pageTable_ = record.pageTable;
  pageCount_ = record.pageCount;
  docState_ = record.docState;
}

void Document::restoreInto(DocumentRecord& record) const {
  record.kind = kind_;
  record.pageTable = pageTable_;
  record.pageCount = pageCount_;
  record.docState = docState_;
}

std::optional<PageEntry> Document::page(int32_t index) const {
  if (!pageTable_ || index < 0 || index >= entriesHeld(pageTable_, pageCount_)) return std::nullopt;
  GlobalLockGuard lock(pageTable_);
  if (!lock) return std::nullopt;
  PageEntry entry;
  // The entry is copied out, so the caller's value does not depend on the lock, which ends when
  // this returns.
  std::memcpy(&entry, lock.data() + static_cast<size_t>(index) * sizeof(PageEntry), sizeof entry);
  return entry;
}

void Document::takePageHeightsUpright() {
  const int32_t count = pageTable_ ? entriesHeld(pageTable_, pageCount_) : 0;
  if (count == 0) return;
  GlobalLockGuard lock(pageTable_);
  if (!lock) return;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* at = lock.data() + static_cast<size_t>(i) * sizeof(PageEntry);
    PageEntry entry;
    std::memcpy(&entry, at, sizeof entry);
    // Only negative heights are flipped, and INT32_MIN is skipped because its negation overflows:
    // -600 becomes 600.
    if (entry.height >= 0 || entry.height == INT32_MIN) continue;
    entry.height = -entry.height;
    // The bottom bound is made positive by the same rule, and only when it is negative.
    if (entry.bounds[3] < 0 && entry.bounds[3] != INT32_MIN) entry.bounds[3] = -entry.bounds[3];
    std::memcpy(at, &entry, sizeof entry);
  }
}

void Document::releasePictures() {
  if (pageTable_) {
    const int32_t count = entriesHeld(pageTable_, pageCount_);
    for (int32_t i = 0; i < count; ++i)
      if (auto entry = page(i)) freePicture(kind_, *entry);
    GlobalFree(pageTable_);
  }
  if (docState_) GlobalFree(docState_);
  // Zeroed handles let the destructor or a later adopt run after this without freeing anything
  // twice.
  pageTable_ = 0;
  docState_ = 0;
  pageCount_ = 0;
}

}  // namespace quorlin::engine
