/*
 * Implements the C entry points that create, describe and delete palettes, pens, brushes and
 * fonts, and counts the live ones. Each creation function checks its input inside guardedCall and
 * registers a new object through addGdiObject, which stores it in the HandleTable singleton.
 * Lookups by handle go through findAnyGdiObject, which tries each kind in GDI_OBJECT_KINDS and,
 * for stock handles, the stock set. GetObjectA passes the found object to describeObject, which
 * copies a record for its kind through copyRecord. DeleteObject never removes stock objects and
 * refuses objects that are still selected.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "api_guard.h"
#include "bitmap_object.h"
#include "gdi_objects.h"
#include "quorlin/platform/kernel.h"

using namespace quorlin::platform;

namespace quorlin::platform {

// A zero handle from the table counts as failure: the last error becomes ERROR_NOT_ENOUGH_MEMORY
// and the zero is returned to the caller.
HGDIOBJ addGdiObject(std::shared_ptr<GdiObject> object) {
  const HGDIOBJ handle = HandleTable::instance().add(std::move(object));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

}  // namespace quorlin::platform

namespace {

// Returns the first object found under the handle, trying the kinds in GDI_OBJECT_KINDS order, or
// null. A stock handle is looked up only among the stock objects and never in the table.
std::shared_ptr<GdiObject> findAnyGdiObject(HGDIOBJ handle) {
  for (HandleKind kind : GDI_OBJECT_KINDS) {
    if (isStockHandle(handle)) {
      if (auto stock = findStockObject(handle, kind)) return stock;
    } else if (auto object = HandleTable::instance().find(handle, kind)) {
      return std::static_pointer_cast<GdiObject>(object);
    }
  }
  return nullptr;
}

// Follows the size-query convention. A null buffer asks only for the record size. A buffer smaller
// than the record fails with ERROR_INVALID_PARAMETER and 0. Otherwise the whole record is copied
// and its size returned; for a palette the record is a WORD, so the answer is 2.
template <class Record>
int copyRecord(const Record& record, int bufferSize, void* buffer) {
  if (!buffer) return static_cast<int>(sizeof(Record));
  if (bufferSize < static_cast<int>(sizeof(Record))) return failWith(ERROR_INVALID_PARAMETER, 0);
  std::memcpy(buffer, &record, sizeof(Record));
  return static_cast<int>(sizeof(Record));
}

// The default stock bitmap is described as a fixed 1x1, one-plane, 1-bit bitmap. Its rows are
// word-aligned, so a single 1-bit pixel still takes 2 bytes per row.
BITMAP describeDefaultBitmap() {
  BITMAP info{};
  info.bmWidth = 1;
  info.bmHeight = 1;
  info.bmWidthBytes = 2;
  info.bmPlanes = 1;
  info.bmBitsPixel = 1;
  return info;
}

// Each kind yields its own record: BITMAP, a WORD entry count, LOGPEN, LOGBRUSH or LOGFONTA. The
// pen width goes in the x field of the LOGPEN width point, with y set to 0, and the brush hatch is
// always 0. Any other kind fails with ERROR_INVALID_HANDLE.
int describeObject(const GdiObject& object, int bufferSize, void* buffer) {
  switch (object.kind()) {
    case HandleKind::Bitmap:
      return copyRecord(static_cast<const BitmapObject&>(object).describe(), bufferSize, buffer);
    case HandleKind::Palette:
      return copyRecord(static_cast<WORD>(static_cast<const PaletteObject&>(object).entries.size()),
                        bufferSize, buffer);
    case HandleKind::Pen: {
      const auto& pen = static_cast<const PenObject&>(object);
      return copyRecord(LOGPEN{static_cast<UINT>(pen.style), {pen.width, 0}, pen.colour},
                        bufferSize, buffer);
    }
    case HandleKind::Brush: {
      const auto& brush = static_cast<const BrushObject&>(object);
      return copyRecord(LOGBRUSH{brush.style, brush.colour, 0}, bufferSize, buffer);
    }
    case HandleKind::Font:
      return copyRecord(static_cast<const FontObject&>(object).logFont, bufferSize, buffer);
    default: return failWith(ERROR_INVALID_HANDLE, 0);
  }
}

}  // namespace

extern "C" {

// A palette with zero entries is rejected. Otherwise palNumEntries entries are copied from the
// caller's array, which must hold that many.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
  return guardedCall<HPALETTE>(0, [&]() -> HPALETTE {
    if (!palette || palette->palNumEntries == 0)
      return failWith<HPALETTE>(ERROR_INVALID_PARAMETER, 0);
    std::vector<PALETTEENTRY> entries(palette->palPalEntry,
                                      palette->palPalEntry + palette->palNumEntries);
    return addGdiObject(std::make_shared<PaletteObject>(std::move(entries)));
  });
}

// With a null buffer, returns the palette's entry count. Otherwise copies at most count entries
// starting at start; for example, 20 entries with start 15 and count 10 copies 5. A start at or
// past the end returns 0 without setting an error.
UINT WINAPI GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY* entries) {
  auto palette = findGdiObject<PaletteObject>(handle);
  if (!palette) return failWith<UINT>(ERROR_INVALID_HANDLE, 0);
  const auto size = static_cast<UINT>(palette->entries.size());
  if (!entries) return size;
  if (start >= size) return 0;
  const UINT copied = std::min(count, size - start);
  std::copy_n(palette->entries.begin() + start, copied, entries);
  return copied;
}

// Picks the entry with the smallest squared RGB distance. On a tie the lowest index wins, because
// only a strictly smaller distance replaces the best. An empty palette gives 0, and an unknown
// handle gives CLR_INVALID.
UINT WINAPI GetNearestPaletteIndex(HPALETTE handle, COLORREF colour) {
  auto palette = findGdiObject<PaletteObject>(handle);
  if (!palette) return failWith<UINT>(ERROR_INVALID_HANDLE, CLR_INVALID);
  UINT best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < palette->entries.size(); ++i) {
    const PALETTEENTRY& entry = palette->entries[i];
    const int dr = entry.peRed - GetRValue(colour);
    const int dg = entry.peGreen - GetGValue(colour);
    const int db = entry.peBlue - GetBValue(colour);
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<UINT>(i);
    }
  }
  return best;
}

BOOL WINAPI DeleteObject(HGDIOBJ handle) {
  return guardedCall<BOOL>(FALSE, [&]() -> BOOL {
    // Stock handles are never removed. The call succeeds if the handle names a stock object or the
    // default stock bitmap, and fails with ERROR_INVALID_HANDLE otherwise.
    if (isStockHandle(handle))
      return findAnyGdiObject(handle) || handle == stockHandle(DEFAULT_BITMAP_STOCK_INDEX)
                 ? TRUE
                 : failWith(ERROR_INVALID_HANDLE, FALSE);
    auto object = findAnyGdiObject(handle);
    if (!object) return failWith(ERROR_INVALID_HANDLE, FALSE);
    // An object whose selection count is above zero is kept, and the call fails with
    // ERROR_INVALID_PARAMETER.
    if (object->selections > 0) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    return HandleTable::instance().remove(handle, object->kind()) ? TRUE
                                                                  : failWith(ERROR_INVALID_HANDLE, FALSE);
  });
}

int WINAPI GetObjectA(HGDIOBJ handle, int bufferSize, void* buffer) {
  return guardedCall<int>(0, [&]() -> int {
    // The default stock bitmap is answered with the fixed describeDefaultBitmap record before any
    // lookup is made.
    if (handle == stockHandle(DEFAULT_BITMAP_STOCK_INDEX))
      return copyRecord(describeDefaultBitmap(), bufferSize, buffer);
    auto object = findAnyGdiObject(handle);
    if (!object) return failWith(ERROR_INVALID_HANDLE, 0);
    return describeObject(*object, bufferSize, buffer);
  });
}

// Sums the table's live counts over each kind in GDI_OBJECT_KINDS.
SIZE_T WINAPI QuorlinLiveGdiObjects() {
  SIZE_T live = 0;
  for (HandleKind kind : GDI_OBJECT_KINDS) live += HandleTable::instance().liveCount(kind);
  return live;
}

// Styles outside PS_SOLID..PS_NULL and widths above 4096 fail with ERROR_INVALID_PARAMETER. Widths
// of 0 or less become 1, so CreatePen(PS_SOLID, -5, c) makes a pen of width 1.
HPEN WINAPI CreatePen(int style, int width, COLORREF colour) {
  return guardedCall<HPEN>(0, [&]() -> HPEN {
    if (style < PS_SOLID || style > PS_NULL) return failWith<HPEN>(ERROR_INVALID_PARAMETER, 0);
    constexpr int MAX_PEN_WIDTH = 4096;
    if (width > MAX_PEN_WIDTH) return failWith<HPEN>(ERROR_INVALID_PARAMETER, 0);
    return addGdiObject(std::make_shared<PenObject>(style, std::max(width, 1), colour));
  });
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
  return guardedCall<HBRUSH>(
      0, [&]() -> HBRUSH { return addGdiObject(std::make_shared<BrushObject>(BS_SOLID, colour)); });
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
  return guardedCall<HFONT>(0, [&]() -> HFONT {
    // Glyphs beyond this many pixels would only be clipped away.
    constexpr int64_t MAX_FONT_PIXELS = 8192;
    // Height and width are widened to int64_t before std::abs, so the most negative LONG cannot
    // overflow.
    if (!font || std::abs(int64_t{font->lfHeight}) > MAX_FONT_PIXELS ||
        std::abs(int64_t{font->lfWidth}) > MAX_FONT_PIXELS)
      return failWith<HFONT>(ERROR_INVALID_PARAMETER, 0);
    LOGFONTA copy = *font;
    // Forcing the last byte to zero ensures the copied face name ends within LF_FACESIZE even when
    // the caller's name has no terminator.
    copy.lfFaceName[LF_FACESIZE - 1] = '\0';
    return addGdiObject(std::make_shared<FontObject>(copy));
  });
}

}  // extern "C"
