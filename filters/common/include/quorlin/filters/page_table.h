// The page table a raster plug-in hands to the engine for a single page.
#pragma once

#include "quorlin/filters/expected.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin {

// A new zero-filled page table holding `entry` as its one page. On failure
// nothing is made, and what `entry` names stays the caller's to free.
Expected<UniqueGlobal> makeSinglePageTable(const PageEntry& entry);

}  // namespace quorlin
