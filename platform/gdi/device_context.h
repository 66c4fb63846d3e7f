// Device contexts: a drawing surface (the selected bitmap, or pixels owned by
// a window) and the drawing state GDI calls read: pen, brush, font, palette,
// colours, modes and the current position. A DC is used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "api_guard.h"
#include "bitmap_object.h"
#include "gdi_objects.h"

namespace quorlin::platform {

// A device behind a context that is neither a window nor memory (a printer):
// it answers GetDeviceCaps for itself and lives as long as its context.
class DeviceBehind {
 public:
  virtual ~DeviceBehind() = default;
  virtual int capability(int index) const = 0;
};

struct DeviceContextState {
  Selected<BitmapObject> bitmap;  // empty: the DC's own default or external surface
  Selected<PenObject> pen;
  Selected<BrushObject> brush;
  Selected<FontObject> font;
  Selected<PaletteObject> palette;
  COLORREF backgroundColour = RGB(255, 255, 255);
  COLORREF textColour = RGB(0, 0, 0);
  int backgroundMode = OPAQUE;
  int mixMode = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  UINT textAlign = TA_LEFT | TA_TOP;
  POINT position{0, 0};
};

class DeviceContext final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::DeviceContext;
  HandleKind kind() const noexcept override { return HANDLE_KIND; }

  // A memory DC with its default bitmap, pen, brush, font and palette.
  static std::shared_ptr<DeviceContext> makeMemory();
  // A DC whose surface is `surface` for its whole life; it takes no bitmap.
  static std::shared_ptr<DeviceContext> makeOver(std::shared_ptr<BitmapObject> surface);
  // A DC over `surface` for `device`, which it keeps alive.
  static std::shared_ptr<DeviceContext> makeForDevice(std::shared_ptr<BitmapObject> surface,
                                                      std::shared_ptr<DeviceBehind> device);

  bool hasFixedSurface() const { return fixedSurface_; }
  const BitmapObject& target() const { return state.bitmap ? *state.bitmap.get() : *ownSurface_; }
  const PixelSurface& surface() const { return target().surface(); }
  DeviceBehind* device() const { return device_.get(); }

  // The rgb word of a COLORREF (PALETTEINDEX entries come from the selected palette).
  uint32_t rgbOf(COLORREF colour) const;
  // The stored value of a COLORREF on this DC's surface.
  uint32_t physicalOf(COLORREF colour) const { return surface().format().physicalFromRgb(rgbOf(colour)); }

  DeviceContextState state;
  std::vector<DeviceContextState> saved;

 private:
  DeviceContext(std::shared_ptr<BitmapObject> ownSurface, bool fixed)
      : ownSurface_(std::move(ownSurface)), fixedSurface_(fixed) {}
  std::shared_ptr<BitmapObject> ownSurface_;
  bool fixedSurface_;
  std::shared_ptr<DeviceBehind> device_;
};

HDC registerDeviceContext(std::shared_ptr<DeviceContext> dc);

std::shared_ptr<DeviceContext> findDeviceContext(HDC dc);

// Runs `body` on the live DC behind `dc` at the C boundary; `failure` when
// there is none or `body` throws.
template <class R, class Body>
R withDC(HDC dc, R failure, Body&& body) noexcept {
  return guardedCall<R>(failure, [&]() -> R {
    auto context = findDeviceContext(dc);
    if (!context) return failWith<R>(ERROR_INVALID_HANDLE, failure);
    return body(*context);
  });
}

}  // namespace quorlin::platform
