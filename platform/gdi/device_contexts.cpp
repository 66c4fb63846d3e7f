/*
 * Creates, finds and deletes device contexts in the shared handle table, and implements the GDI
 * calls that read or change a DC's state. Each extern "C" call and createSurfaceDC run inside
 * guardedCall or withDC, so a missing handle or a thrown exception becomes a failure value with a
 * last-error code. New DCs start with the stock pen, brush, font and palette. Memory DCs also own
 * a 1×1 default bitmap, while DCs made over a surface keep it fixed, so SelectObject cannot
 * replace it. SaveDC pushes a full copy of the state, and RestoreDC pops back to a chosen depth.
 */
#include "api_guard.h"
#include "device_context.h"
#include "quorlin/platform/surface_dc.h"

namespace quorlin::platform {

namespace {

// With 96 pixels per inch, HORZSIZE for a 960-pixel-wide surface is 960 × 254 / 960 = 254 mm.
constexpr int PIXELS_PER_INCH = 96;

// Builds a selection that holds both the stock handle and the object it resolves to, so reads such
// as palette->entries go through the slot directly.
template <class T>
Selected<T> selectStock(int index) {
  const HGDIOBJ handle = stockHandle(index);
  return Selected<T>(handle, findGdiObject<T>(handle));
}

// The bitmap slot is left empty, which target() reads as the DC's own surface.
void selectDefaults(DeviceContextState& state) {
  state.pen = selectStock<PenObject>(BLACK_PEN);
  state.brush = selectStock<BrushObject>(WHITE_BRUSH);
  state.font = selectStock<FontObject>(SYSTEM_FONT);
  state.palette = selectStock<PaletteObject>(DEFAULT_PALETTE);
}

}  // namespace

// The table takes ownership of the DC; a zero handle means it could not add it.
HDC registerDeviceContext(std::shared_ptr<DeviceContext> dc) {
  const HDC handle = HandleTable::instance().add(std::move(dc));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

std::shared_ptr<DeviceContext> DeviceContext::makeMemory() {
  auto defaultBitmap = BitmapObject::makeDeviceDependent(1, 1, 1);
  if (!defaultBitmap) return nullptr;
  // Marked stock, like the surface in createSurfaceDC, because this bitmap is never added to the
  // handle table.
  defaultBitmap->stock = true;
  // The constructor is private, so std::make_shared cannot reach it; false lets SelectObject swap
  // in other bitmaps.
  auto dc = std::shared_ptr<DeviceContext>(new DeviceContext(std::move(defaultBitmap), false));
  selectDefaults(dc->state);
  return dc;
}

std::shared_ptr<DeviceContext> DeviceContext::makeOver(std::shared_ptr<BitmapObject> surface) {
  // true fixes the surface: selectBitmap refuses every bitmap, and GetCurrentObject(OBJ_BITMAP)
  // returns 0.
  auto dc = std::shared_ptr<DeviceContext>(new DeviceContext(std::move(surface), true));
  selectDefaults(dc->state);
  return dc;
}

std::shared_ptr<DeviceContext> DeviceContext::makeForDevice(std::shared_ptr<BitmapObject> surface,
                                                            std::shared_ptr<DeviceBehind> device) {
  // The device is attached after makeOver, so the DC has the fixed surface and stock defaults, and
  // deviceCaps defers every query to the device.
  auto dc = makeOver(std::move(surface));
  dc->device_ = std::move(device);
  return dc;
}

uint32_t DeviceContext::rgbOf(COLORREF colour) const {
  // A COLORREF whose top byte is 1 names a palette entry by its low 16 bits; 0x01000003 reads
  // entry 3. An index past the palette's end gives 0. With no palette selected, the value falls
  // through to plain RGB.
  if ((colour >> 24) == 1 && state.palette) {
    const auto& entries = state.palette->entries;
    const size_t index = colour & 0xFFFF;
    if (index >= entries.size()) return 0;
    const PALETTEENTRY& entry = entries[index];
    // Packs the entry as 0xRRGGBB.
    return static_cast<uint32_t>(entry.peRed) << 16 | entry.peGreen << 8 | entry.peBlue;
  }
  // Any other colour drops its top byte before conversion.
  return rgbFromColorref(colour & 0xFFFFFF);
}

std::shared_ptr<DeviceContext> findDeviceContext(HDC dc) {
  return HandleTable::instance().find<DeviceContext>(dc);
}

HDC createSurfaceDC(void* pixels, int width, int height, ptrdiff_t strideBytes) {
  return guardedCall<HDC>(0, [&]() -> HDC {
    auto surface = BitmapObject::overExternalPixels(pixels, width, height, strideBytes);
    if (!surface) return 0;
    // Without an external surface the call returns 0.
    surface->stock = true;  // never in the table, never counted as selected
    return registerDeviceContext(DeviceContext::makeOver(std::move(surface)));
  });
}

}  // namespace quorlin::platform

using namespace quorlin::platform;

namespace {

template <class T>
HGDIOBJ swapSelection(Selected<T>& slot, HGDIOBJ handle, std::shared_ptr<T> object) {
  // Returns the handle that was in the slot before, which is what SelectObject and SelectPalette
  // report.
  const HGDIOBJ previous = slot.handle();
  slot = Selected<T>(handle, std::move(object));
  return previous;
}

// How many states this DC has saved with `bitmap` selected: those do not
// stop the DC from selecting it again.
int savedReferences(const DeviceContext& dc, HGDIOBJ bitmap) {
  int references = 0;
  // Each saved state holding the same handle adds 1, because the comparison converts to 0 or 1.
  for (const DeviceContextState& state : dc.saved) references += state.bitmap.handle() == bitmap;
  return references;
}

HGDIOBJ selectBitmap(DeviceContext& dc, HGDIOBJ handle) {
  // A DC over a fixed surface never takes a bitmap.
  if (dc.hasFixedSurface()) return failWith<HGDIOBJ>(ERROR_INVALID_PARAMETER, 0);
  // An empty slot is reported as the stock default bitmap's handle.
  const HGDIOBJ previous =
      dc.state.bitmap ? dc.state.bitmap.handle() : stockHandle(DEFAULT_BITMAP_STOCK_INDEX);
  // Selecting the stock default empties the slot, so target() returns to the DC's own surface.
  if (handle == stockHandle(DEFAULT_BITMAP_STOCK_INDEX)) {
    dc.state.bitmap = {};
    return previous;
  }
  // Reselecting the current bitmap returns before the selection count is checked.
  if (handle == previous) return previous;
  auto bitmap = HandleTable::instance().find<BitmapObject>(handle);
  // A bitmap is accepted only if its selection count does not exceed the saved states of this DC
  // that hold it. With 2 selections and 2 such states it is accepted; with 3 selections it is
  // refused.
  if (!bitmap || bitmap->selections > savedReferences(dc, handle))
    return failWith<HGDIOBJ>(ERROR_INVALID_PARAMETER, 0);  // selected into another DC
  dc.state.bitmap = Selected<BitmapObject>(handle, std::move(bitmap));
  return previous;
}

int deviceCaps(const DeviceContext& dc, int index) {
  // A DC made for a device answers from that device. The others report a 32-bit raster display
  // sized from the current surface at 96 dpi.
  if (dc.device()) return dc.device()->capability(index);
  const int width = dc.surface().width();
  const int height = dc.surface().height();
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Integer millimetres: width × 254 / 960, so 1920 pixels gives 508.
    case HORZSIZE: return width * 254 / (PIXELS_PER_INCH * 10);
    case VERTSIZE: return height * 254 / (PIXELS_PER_INCH * 10);
    case HORZRES: return width;
    case VERTRES: return height;
    // Always 32, whatever the surface's own format.
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return PIXELS_PER_INCH;
    case SIZEPALETTE: return 0;
    default: return 0;
  }
}

template <class T>
T exchange(T& slot, T value) {
  // Stores the new value and returns the old one, which is what each Set call reports.
  const T previous = slot;
  slot = value;
  return previous;
}

}  // namespace

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC reference) {
  return guardedCall<HDC>(0, [&]() -> HDC {
    // A non-zero reference must be a live DC, but it is otherwise unused; the result is always a
    // new memory DC.
    if (reference != 0 && !findDeviceContext(reference))
      return failWith<HDC>(ERROR_INVALID_HANDLE, 0);
    auto dc = DeviceContext::makeMemory();
    return dc ? registerDeviceContext(std::move(dc)) : 0;
  });
}

BOOL WINAPI DeleteDC(HDC dc) {
  return guardedCall<BOOL>(FALSE, [&]() -> BOOL {
    // Fails with ERROR_INVALID_HANDLE when the table removes no DeviceContext entry for the
    // handle.
    if (!HandleTable::instance().remove(dc, HandleKind::DeviceContext))
      return failWith(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
  });
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  return withDC<HGDIOBJ>(dc, 0, [&](DeviceContext& context) -> HGDIOBJ {
    // Tries the stock default bitmap first, then pens, brushes, fonts and table bitmaps in that
    // order. Palettes are not matched here and fall through to ERROR_INVALID_HANDLE.
    if (object == stockHandle(DEFAULT_BITMAP_STOCK_INDEX)) return selectBitmap(context, object);
    if (auto pen = findGdiObject<PenObject>(object))
      return swapSelection(context.state.pen, object, std::move(pen));
    if (auto brush = findGdiObject<BrushObject>(object))
      return swapSelection(context.state.brush, object, std::move(brush));
    if (auto font = findGdiObject<FontObject>(object))
      return swapSelection(context.state.font, object, std::move(font));
    // The bitmap is looked up again inside selectBitmap, which applies the selection checks.
    if (HandleTable::instance().find<BitmapObject>(object)) return selectBitmap(context, object);
    return failWith<HGDIOBJ>(ERROR_INVALID_HANDLE, 0);
  });
}

HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type) {
  return withDC<HGDIOBJ>(dc, 0, [&](DeviceContext& context) -> HGDIOBJ {
    switch (type) {
      case OBJ_PEN: return context.state.pen.handle();
      case OBJ_BRUSH: return context.state.brush.handle();
      case OBJ_FONT: return context.state.font.handle();
      case OBJ_PAL: return context.state.palette.handle();
      case OBJ_BITMAP:
        // A DC over a fixed surface reports 0 for its bitmap without setting an error.
        if (context.hasFixedSurface()) return 0;
        return context.state.bitmap ? context.state.bitmap.handle()
                                    : stockHandle(DEFAULT_BITMAP_STOCK_INDEX);
      default: return failWith<HGDIOBJ>(ERROR_INVALID_PARAMETER, 0);
    }
  });
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) { return deviceCaps(context, index); });
}

int WINAPI SaveDC(HDC dc) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) {
    context.saved.push_back(context.state);
    // Returns the new depth, counting from 1; two saves return 2.
    return static_cast<int>(context.saved.size());
  });
}

BOOL WINAPI RestoreDC(HDC dc, int level) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) -> BOOL {
    const auto count = static_cast<int64_t>(context.saved.size());
    // Negative levels count back from the top: with 3 saved states, -1 gives 3 and -3 gives 1.
    // Positive levels are absolute.
    const int64_t target = level < 0 ? count + 1 + level : level;
    // Level 0, or any target outside 1 to count, fails.
    if (level == 0 || target < 1 || target > count) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    context.state = context.saved[static_cast<size_t>(target - 1)];
    // The restored state and every state saved after it are dropped, so restoring level 2 of 3
    // leaves 1 saved.
    context.saved.resize(static_cast<size_t>(target - 1));
    return TRUE;
  });
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour) {
  return withDC<COLORREF>(dc, CLR_INVALID, [&](DeviceContext& context) {
    return exchange(context.state.backgroundColour, colour);
  });
}

COLORREF WINAPI GetBkColor(HDC dc) {
  return withDC<COLORREF>(dc, CLR_INVALID,
                          [&](DeviceContext& context) { return context.state.backgroundColour; });
}

int WINAPI SetBkMode(HDC dc, int mode) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) -> int {
    if (mode != TRANSPARENT && mode != OPAQUE) return failWith(ERROR_INVALID_PARAMETER, 0);
    return exchange(context.state.backgroundMode, mode);
  });
}

int WINAPI GetBkMode(HDC dc) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) { return context.state.backgroundMode; });
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour) {
  return withDC<COLORREF>(dc, CLR_INVALID, [&](DeviceContext& context) {
    return exchange(context.state.textColour, colour);
  });
}

COLORREF WINAPI GetTextColor(HDC dc) {
  return withDC<COLORREF>(dc, CLR_INVALID,
                          [&](DeviceContext& context) { return context.state.textColour; });
}

int WINAPI SetROP2(HDC dc, int mode) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) -> int {
    // Accepts only the range R2_BLACK to R2_WHITE.
    if (mode < R2_BLACK || mode > R2_WHITE) return failWith(ERROR_INVALID_PARAMETER, 0);
    return exchange(context.state.mixMode, mode);
  });
}

int WINAPI GetROP2(HDC dc) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) { return context.state.mixMode; });
}

int WINAPI SetStretchBltMode(HDC dc, int mode) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) -> int {
    // Accepts only BLACKONWHITE to HALFTONE; among these, only HALFTONE turns on averaging in
    // blits.
    if (mode < BLACKONWHITE || mode > HALFTONE) return failWith(ERROR_INVALID_PARAMETER, 0);
    return exchange(context.state.stretchMode, mode);
  });
}

int WINAPI GetStretchBltMode(HDC dc) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) { return context.state.stretchMode; });
}

UINT WINAPI SetTextAlign(HDC dc, UINT align) {
  return withDC<UINT>(dc, GDI_ERROR, [&](DeviceContext& context) {
    // Any alignment bits are stored without checking.
    return exchange(context.state.textAlign, align);
  });
}

UINT WINAPI GetTextAlign(HDC dc) {
  return withDC<UINT>(dc, GDI_ERROR, [&](DeviceContext& context) { return context.state.textAlign; });
}

BOOL WINAPI MoveToEx(HDC dc, int x, int y, POINT* previous) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) {
    // The previous position is written only when an output pointer is given.
    if (previous) *previous = context.state.position;
    context.state.position = {x, y};
    return TRUE;
  });
}

BOOL WINAPI GetCurrentPositionEx(HDC dc, POINT* position) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) -> BOOL {
    // Unlike MoveToEx, this call requires the output pointer.
    if (!position) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    *position = context.state.position;
    return TRUE;
  });
}

HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  return withDC<HPALETTE>(dc, 0, [&](DeviceContext& context) -> HPALETTE {
    auto object = findGdiObject<PaletteObject>(palette);
    if (!object) return failWith<HPALETTE>(ERROR_INVALID_HANDLE, 0);
    return swapSelection(context.state.palette, palette, std::move(object));
  });
}

UINT WINAPI RealizePalette(HDC dc) {
  return withDC<UINT>(dc, GDI_ERROR, [&](DeviceContext& context) {
    // Only reports how many entries the selected palette has; no state changes.
    return static_cast<UINT>(context.state.palette->entries.size());
  });
}

}  // extern "C"
