// Bitmaps: device-dependent bitmaps (32-bit colour or 1-bit monochrome, rows
// top-down), DIB sections (memory laid out as their header says, written by
// the caller directly) and surfaces over pixels someone else owns.
#pragma once

#include <memory>

#include "dib_layout.h"
#include "gdi_objects.h"
#include "pixel_surface.h"

namespace quorlin::platform {

class BitmapObject final : public GdiObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Bitmap;
  enum class Origin { DeviceDependent, DibSection, External };

  HandleKind kind() const noexcept override { return HANDLE_KIND; }

  // Null (last error set) for sizes out of the limits or when memory runs out.
  static std::shared_ptr<BitmapObject> makeDeviceDependent(int width, int height, int bitsPerPixel);
  static std::shared_ptr<BitmapObject> makeDibSection(const DibLayout& layout);
  // `pixels` must stay valid for the bitmap's life; rows `stride` bytes apart, top-down.
  static std::shared_ptr<BitmapObject> overExternalPixels(void* pixels, int width, int height,
                                                          ptrdiff_t stride);

  const PixelSurface& surface() const { return surface_; }
  Origin origin() const { return origin_; }
  // A monochrome device-dependent bitmap: its 0 and 1 take the DC's colours in blits.
  bool isMonochromeDdb() const {
    return origin_ == Origin::DeviceDependent && surface_.format().bitsPerPixel == 1;
  }
  // The first byte of the pixel memory (the bottom row of a bottom-up DIB section).
  void* memory() const { return memory_; }
  size_t memoryStride() const { return memoryStride_; }
  BITMAP describe() const;

 private:
  BitmapObject(Origin origin, std::unique_ptr<uint32_t[]> storage, void* memory,
               size_t memoryStride, PixelSurface surface)
      : origin_(origin), storage_(std::move(storage)), memory_(memory),
        memoryStride_(memoryStride), surface_(std::move(surface)) {}

  Origin origin_;
  std::unique_ptr<uint32_t[]> storage_;
  void* memory_;
  size_t memoryStride_;
  PixelSurface surface_;
};

}  // namespace quorlin::platform
