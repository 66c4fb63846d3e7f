#include <algorithm>

#include "gdi_objects.h"
#include "quorlin/platform/kernel.h"

using namespace quorlin::platform;

extern "C" {

HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<PALETTEENTRY> entries(palette->palPalEntry,
                                    palette->palPalEntry + palette->palNumEntries);
  const HPALETTE handle =
      HandleTable::instance().add(std::make_shared<PaletteObject>(std::move(entries)));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

UINT WINAPI GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY* entries) {
  auto palette = HandleTable::instance().find<PaletteObject>(handle);
  if (!palette) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const auto size = static_cast<UINT>(palette->entries.size());
  if (!entries) return size;
  if (start >= size) return 0;
  const UINT copied = std::min(count, size - start);
  std::copy_n(palette->entries.begin() + start, copied, entries);
  return copied;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  for (HandleKind kind : kGdiObjectKinds)
    if (HandleTable::instance().remove(object, kind)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

SIZE_T WINAPI QuorlinLiveGdiObjects() {
  SIZE_T live = 0;
  for (HandleKind kind : kGdiObjectKinds) live += HandleTable::instance().liveCount(kind);
  return live;
}

}  // extern "C"
