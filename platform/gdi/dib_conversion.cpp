// CreateDIBitmap and GetDIBits: bitmaps made from, and written out as,
// device-independent bitmaps.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "device_context.h"
#include "dib_layout.h"
#include "stretch.h"

using namespace quorlin::platform;

namespace {

// The nearest table entry of each colour met so far: pictures repeat colours.
class NearestIndex {
 public:
  // Keeps a reference to the format, so the format must outlive this object; writeDib keeps both
  // on its stack.
  explicit NearestIndex(const PixelFormat& format) : format_(format) {}
  // Caches results by the exact rgb word, so each distinct colour searches the table only once.
  uint8_t operator()(uint32_t rgb) {
    const auto found = cache_.find(rgb);
    if (found != cache_.end()) return found->second;
    // Truncated to 8 bits; the tables used here hold 2 or 256 entries.
    const auto index = static_cast<uint8_t>(format_.nearestTableIndex(rgb));
    cache_.emplace(rgb, index);
    return index;
  }

 private:
  const PixelFormat& format_;
  std::unordered_map<uint32_t, uint8_t> cache_;
};

// Expects out to be zeroed, because the 1-bit case only sets bits. Pixel 0 is bit 7 of byte 0, so
// pixel 10 sets 0x20 in byte 1.
void encodeRow(int bitsPerPixel, const std::vector<uint32_t>& colours, NearestIndex& nearest,
               uint8_t* out) {
  const size_t count = colours.size();
  switch (bitsPerPixel) {
    case 1:
      for (size_t x = 0; x < count; ++x)
        if (nearest(colours[x]) & 1) out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
      return;
    case 8:
      for (size_t x = 0; x < count; ++x) out[x] = nearest(colours[x]);
      return;
    case 24:
      for (size_t x = 0; x < count; ++x) {
        // Writes blue, green, red in that order from a 0xRRGGBB word.
        out[3 * x] = static_cast<uint8_t>(colours[x]);
        out[3 * x + 1] = static_cast<uint8_t>(colours[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(colours[x] >> 16);
      }
      return;
    // 32 bits copies the decoded words as they are, 4 bytes per pixel.
    default: std::memcpy(out, colours.data(), 4 * count); return;
  }
}

// The colour table GetDIBits writes for an output of `bitsPerPixel` bits.
std::vector<uint32_t> outputTable(const DeviceContext& dc, const BitmapObject& bitmap,
                                  int bitsPerPixel) {
  // Checks in this order: the bitmap's own table when the depths match, the monochrome table for 1
  // bit, the selected palette when it is not stock, and otherwise cubeAndGreyTable.
  const PixelFormat& own = bitmap.surface().format();
  const size_t size = size_t{1} << bitsPerPixel;
  std::vector<uint32_t> table;
  if (own.bitsPerPixel == bitsPerPixel) {
    table = own.colourTable;
  } else if (bitsPerPixel == 1) {
    table = PixelFormat::monochrome().colourTable;
  } else if (!dc.state.palette->stock) {
    for (const PALETTEENTRY& entry : dc.state.palette->entries)
      table.push_back(static_cast<uint32_t>(entry.peRed) << 16 | entry.peGreen << 8 | entry.peBlue);
  } else {
    table = cubeAndGreyTable();
  }
  // Padded with zeros, or cut, to exactly 2^bits entries: 2 for 1 bit and 256 for 8 bits.
  table.resize(size, 0);
  return table;
}

// Answers a biBitCount of 0 with the bitmap's own size and depth. biHeight is positive and rows
// are aligned to 4 bytes.
void fillOwnFormat(BITMAPINFOHEADER& header, const BitmapObject& bitmap) {
  const PixelSurface& surface = bitmap.surface();
  const int bits = surface.format().bitsPerPixel;
  header.biWidth = surface.width();
  header.biHeight = surface.height();
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(rowBytes(surface.width(), bits, 4) *
                                          static_cast<size_t>(surface.height()));
  header.biClrUsed = 0;
  header.biClrImportant = 0;
}

int writeDib(const DeviceContext& dc, const BitmapObject& bitmap, UINT start, UINT lines,
             uint8_t* bits, size_t bitsBytes, BITMAPINFO& info) {
  BITMAPINFOHEADER& header = info.bmiHeader;
  const int bitsPerPixel = header.biBitCount;
  const bool supported = bitsPerPixel == 1 || bitsPerPixel == 8 || bitsPerPixel == 24 ||
                         bitsPerPixel == 32;
  // Writes only uncompressed 1, 8, 24 or 32 bits per pixel.
  if (!supported || header.biCompression != BI_RGB) return failWith(ERROR_INVALID_PARAMETER, 0);
  const PixelSurface& surface = bitmap.surface();
  // The sign of the caller's biHeight chooses the row order; the header is then rewritten with the
  // bitmap's real size.
  const bool topDown = header.biHeight < 0;
  const size_t stride = rowBytes(surface.width(), bitsPerPixel, 4);
  header.biWidth = surface.width();
  header.biHeight = topDown ? -surface.height() : surface.height();
  header.biPlanes = 1;
  header.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(surface.height()));
  header.biClrUsed = 0;
  header.biClrImportant = 0;

  PixelFormat output;
  output.bitsPerPixel = bitsPerPixel;
  if (bitsPerPixel <= 8) {
    output.colourTable = outputTable(dc, bitmap, bitsPerPixel);
    // The table follows the header, whatever the header's size.
    auto* table = reinterpret_cast<uint8_t*>(&info) + header.biSize;
    for (size_t i = 0; i < output.colourTable.size(); ++i) {
      const uint32_t rgb = output.colourTable[i];
      // Each RGBQUAD holds blue, green, red and a zero reserved byte, taken from the 0xRRGGBB
      // word.
      const RGBQUAD entry{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                          static_cast<BYTE>(rgb >> 16), 0};
      std::memcpy(table + 4 * i, &entry, 4);
    }
  }
  // With no pixel buffer, only the header and table are filled, and the full height is returned.
  if (!bits) return surface.height();

  const auto height = static_cast<UINT>(surface.height());
  // A start at or past the last line copies nothing and returns 0 without setting an error.
  if (start >= height) return 0;
  // With height 100, start 90 and 20 lines requested, 10 lines are written.
  const UINT count = std::min(lines, height - start);
  // Multiplied in 64 bits, so count × stride cannot wrap before the comparison.
  if (static_cast<uint64_t>(count) * stride > bitsBytes) return failWith(ERROR_INSUFFICIENT_BUFFER, 0);
  NearestIndex nearest(output);
  std::vector<uint32_t> colours(static_cast<size_t>(surface.width()));
  for (UINT k = 0; k < count; ++k) {
    const UINT stored = start + k;
    // Bottom-up output reads surface row height - 1 - line; with height 100, start 90 and k 0, it
    // reads row 9.
    const int y = static_cast<int>(topDown ? stored : height - 1 - stored);
    surface.view().decodeRow(y, 0, surface.width(), colours.data());
    uint8_t* out = bits + static_cast<size_t>(k) * stride;
    // Zeroed first because the 1-bit case only ORs bits in, and the padding bytes must stay 0.
    std::memset(out, 0, stride);
    encodeRow(bitsPerPixel, colours, nearest, out);
  }
  return static_cast<int>(count);
}

}  // namespace

extern "C" {

HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage) {
  return guardedCall<HBITMAP>(0, [&]() -> HBITMAP {
    // The DC is only checked to be live; it does not shape the bitmap.
    if (dc != 0 && !findDeviceContext(dc)) return failWith<HBITMAP>(ERROR_INVALID_HANDLE, 0);
    if (!header) return failWith<HBITMAP>(ERROR_INVALID_PARAMETER, 0);
    // Widened to 64 bits before negating, so the most negative int cannot overflow; a top-down
    // header's negative height gives the same size.
    const int64_t height = header->biHeight < 0 ? -int64_t{header->biHeight} : header->biHeight;
    if (height > QUORLIN_MAX_BITMAP_DIMENSION) return failWith<HBITMAP>(ERROR_INVALID_PARAMETER, 0);
    // Uses the header's width and absolute height, whatever bit count the header gives.
    auto bitmap = BitmapObject::makeDeviceDependent(header->biWidth, static_cast<int>(height), 32);
    if (!bitmap) return 0;
    if (init & CBM_INIT) {
      const auto layout = readDibLayout(info, LENGTH_FROM_HEADER);
      // With CBM_INIT, a bad info header, missing bits or any usage other than DIB_RGB_COLORS
      // fails.
      if (!layout || !bits || usage != DIB_RGB_COLORS)
        return failWith<HBITMAP>(ERROR_INVALID_PARAMETER, 0);
      // Copies the whole DIB one to one with default settings, using info's dimensions rather than
      // header's.
      const BlitRect whole{0, 0, layout->width, layout->height};
      stretchPixels(bitmap->surface(), layout->view(static_cast<const uint8_t*>(bits)),
                    normaliseGeometry(whole, whole), BlitSettings{});
    }
    return addGdiObject(std::move(bitmap));
  });
}

int WINAPI QuorlinGetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits,
                            SIZE_T bitsBytes, BITMAPINFO* info, UINT usage) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) -> int {
    auto object = HandleTable::instance().find<BitmapObject>(bitmap);
    if (!object) return failWith(ERROR_INVALID_HANDLE, 0);
    // biSize must be a known header size, because the colour table is written immediately after
    // the header.
    if (!info || !isKnownHeaderSize(info->bmiHeader.biSize) || usage != DIB_RGB_COLORS)
      return failWith(ERROR_INVALID_PARAMETER, 0);
    // A biBitCount of 0 asks only for the bitmap's format, and the height is returned.
    if (info->bmiHeader.biBitCount == 0) {
      fillOwnFormat(info->bmiHeader, *object);
      return object->surface().height();
    }
    return writeDib(context, *object, start, lines, static_cast<uint8_t*>(bits), bitsBytes, *info);
  });
}

int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                     UINT usage) {
  // Passes LENGTH_FROM_HEADER as the byte count of the bits buffer.
  return QuorlinGetDIBits(dc, bitmap, start, lines, bits, LENGTH_FROM_HEADER, info, usage);
}

}  // extern "C"
