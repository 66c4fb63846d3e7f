/*
 * Builds the three kinds of bitmap object and exposes them through CreateCompatibleBitmap,
 * CreateBitmap and CreateDIBSection. The factories check sizes against the dimension and byte
 * limits and allocate zero-filled, word-aligned storage, except for surfaces over external pixels.
 * Each result is wrapped in a PixelSurface whose first row is the top of the image, so a bottom-up
 * DIB section gets a negative stride. The entry points run inside guardedCall, turning exceptions
 * into a last error and a null handle, and a bitmap becomes a GDI handle only once fully built.
 */
#include <cstring>

#include "api_guard.h"
#include "bitmap_object.h"
#include "device_context.h"

using namespace quorlin::platform;

namespace quorlin::platform {

namespace {

// Zero-filled storage of `bytes` bytes, word-aligned; null when out of memory.
std::unique_ptr<uint32_t[]> allocatePixels(size_t bytes) {
  // (bytes + 3) / 4 rounds up to whole words, so 10 bytes take 3 words. The () zero-fills them,
  // and nothrow yields null instead of throwing.
  return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[(bytes + 3) / 4]());
}

// Widening to 64 bits keeps stride × height from overflowing before the byte-limit check. A zero
// stride is rejected.
bool withinLimits(int64_t width, int64_t height, size_t stride) {
  return width > 0 && height > 0 && width <= QUORLIN_MAX_BITMAP_DIMENSION &&
         height <= QUORLIN_MAX_BITMAP_DIMENSION && stride != 0 &&
         static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) <= QUORLIN_MAX_BITMAP_BYTES;
}

}  // namespace

std::shared_ptr<BitmapObject> BitmapObject::makeDeviceDependent(int width, int height,
                                                                int bitsPerPixel) {
  // Monochrome rows are padded to 2 bytes as Win32 lays device bitmaps out;
  // 32-bit rows need no padding.
  const size_t stride = rowBytes(width, bitsPerPixel, 2);
  if (!withinLimits(width, height, stride)) return failWith(ERROR_INVALID_PARAMETER, nullptr);
  const size_t bytes = stride * static_cast<size_t>(height);
  auto storage = allocatePixels(bytes);
  if (!storage) return failWith(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  // The surface starts at the top row with a positive stride, so device-dependent rows run
  // top-down.
  auto* top = reinterpret_cast<uint8_t*>(storage.get());
  PixelFormat format = bitsPerPixel == 1 ? PixelFormat::monochrome() : PixelFormat::rgb32();
  PixelSurface surface(top, static_cast<ptrdiff_t>(stride), width, height, std::move(format));
  return std::shared_ptr<BitmapObject>(
      new BitmapObject(Origin::DeviceDependent, std::move(storage), top, stride, std::move(surface)));
}

std::shared_ptr<BitmapObject> BitmapObject::makeDibSection(const DibLayout& layout) {
  const int bits = layout.format.bitsPerPixel;
  // Only the formats the surface can write are accepted: 1, 8 and 24 bits, or 32 bits with default
  // masks. Everything else, 16 bits and custom-mask 32 among them, is refused.
  const bool writable = bits == 1 || bits == 8 || bits == 24 ||
                        (bits == 32 && layout.format.defaultMasks);
  if (!writable) return failWith(ERROR_INVALID_PARAMETER, nullptr);
  auto storage = allocatePixels(layout.imageBytes);
  if (!storage) return failWith(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  auto* memory = reinterpret_cast<uint8_t*>(storage.get());
  const PixelView rows = layout.view(memory);
  // row(0) is the image's top row, which for a bottom-up layout is the last row in memory, so the
  // stride is negated to step backwards. memory_ still points at the first byte, which is what the
  // caller receives.
  PixelSurface surface(const_cast<uint8_t*>(rows.row(0)),
                       layout.topDown ? static_cast<ptrdiff_t>(layout.stride)
                                      : -static_cast<ptrdiff_t>(layout.stride),
                       layout.width, layout.height, layout.format);
  return std::shared_ptr<BitmapObject>(new BitmapObject(
      Origin::DibSection, std::move(storage), memory, layout.stride, std::move(surface)));
}

std::shared_ptr<BitmapObject> BitmapObject::overExternalPixels(void* pixels, int width, int height,
                                                               ptrdiff_t stride) {
  // External pixels must be 32-bit, with a 4-byte-aligned address and stride, and a stride of at
  // least the minimum row size. A negative stride fails that last test.
  const size_t minimumStride = rowBytes(width, 32, 4);
  if (!pixels || reinterpret_cast<uintptr_t>(pixels) % 4 != 0 || stride % 4 != 0 ||
      !withinLimits(width, height, minimumStride) ||
      stride < static_cast<ptrdiff_t>(minimumStride))
    return failWith(ERROR_INVALID_PARAMETER, nullptr);
  auto* top = static_cast<uint8_t*>(pixels);
  PixelSurface surface(top, stride, width, height, PixelFormat::rgb32());
  return std::shared_ptr<BitmapObject>(new BitmapObject(
      Origin::External, nullptr, top, static_cast<size_t>(stride), std::move(surface)));
}

// bmWidthBytes is the memory stride, positive even for a bottom-up section. bmBits is given only
// for DIB sections.
BITMAP BitmapObject::describe() const {
  BITMAP info{};
  info.bmWidth = surface_.width();
  info.bmHeight = surface_.height();
  info.bmWidthBytes = static_cast<LONG>(memoryStride_);
  info.bmPlanes = 1;
  info.bmBitsPixel = static_cast<WORD>(surface_.format().bitsPerPixel);
  info.bmBits = origin_ == Origin::DibSection ? memory_ : nullptr;
  return info;
}

}  // namespace quorlin::platform

namespace {

// A null factory result maps to handle 0 and keeps the last error the factory set.
HBITMAP registerBitmap(std::shared_ptr<BitmapObject> bitmap) {
  return bitmap ? addGdiObject(std::move(bitmap)) : 0;
}

}  // namespace

extern "C" {

// The DC is only validated; the bitmap is always 32-bit, whatever the DC.
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
  return guardedCall<HBITMAP>(0, [&]() -> HBITMAP {
    if (!findDeviceContext(dc)) return failWith<HBITMAP>(ERROR_INVALID_HANDLE, 0);
    return registerBitmap(BitmapObject::makeDeviceDependent(width, height, 32));
  });
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void* bits) {
  return guardedCall<HBITMAP>(0, [&]() -> HBITMAP {
    // Only single-plane bitmaps of 1 or 32 bits are created.
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32))
      return failWith<HBITMAP>(ERROR_INVALID_PARAMETER, 0);
    auto bitmap = BitmapObject::makeDeviceDependent(width, height, static_cast<int>(bitsPerPixel));
    if (!bitmap) return 0;
    if (bits) {
      // The caller's bits must cover stride × height bytes, using padded rows. A monochrome row is
      // padded to 2 bytes, so a 17-pixel row needs 3 bytes and is padded to 4.
      const size_t bytes = bitmap->memoryStride() * static_cast<size_t>(height);
      std::memcpy(bitmap->memory(), bits, bytes);
      if (bitsPerPixel == 32)  // the X byte is kept 0
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) bitmap->surface().row32(y)[x] &= 0xFFFFFF;
    }
    return registerBitmap(std::move(bitmap));
  });
}

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset) {
  return guardedCall<HBITMAP>(0, [&]() -> HBITMAP {
    // *bits is cleared first, so every failure path leaves it null.
    if (bits) *bits = nullptr;
    // A zero DC is allowed; a non-zero one must be a known device context.
    if (dc != 0 && !findDeviceContext(dc)) return failWith<HBITMAP>(ERROR_INVALID_HANDLE, 0);
    // Only RGB colour tables are supported, and no file-mapping section or offset.
    if (usage != DIB_RGB_COLORS || section != 0 || offset != 0)
      return failWith<HBITMAP>(ERROR_INVALID_PARAMETER, 0);
    const auto layout = readDibLayout(info, LENGTH_FROM_HEADER);
    if (!layout) return failWith<HBITMAP>(ERROR_INVALID_PARAMETER, 0);
    auto bitmap = BitmapObject::makeDibSection(*layout);
    if (!bitmap) return 0;
    // The memory pointer is read before the bitmap is moved into the handle table. It is handed
    // out only if registration succeeded.
    void* memory = bitmap->memory();
    const HBITMAP handle = registerBitmap(std::move(bitmap));
    if (handle && bits) *bits = memory;
    return handle;
  });
}

}  // extern "C"
