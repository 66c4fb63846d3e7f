// Quick views: the page rendered as the request says into a picture of the
// asked size, written as a file by the writer plug-in.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/dib_header.h"
#include "quorlin/platform/unique_handles.h"
#include "render.h"

namespace quorlin::engine::render {
namespace {

// Quick views wider or taller than this are refused, as are zero or negative sides.
constexpr int32_t MAX_QUICK_VIEW_SIDE = 8192;
// 96 dots per inch divided by 0.0254 metres per inch is about 3779.5, which rounds to 3780.
constexpr int32_t PIXELS_PER_METRE_AT96_DPI = 3780;

// When both paths exist, their resolved forms are compared; realpath fails for a path that does
// not exist yet, such as a new output file, and then the two strings are compared as given.
bool samePath(const char* a, const char* b) {
  char realA[PATH_MAX];
  char realB[PATH_MAX];
  if (::realpath(a, realA) && ::realpath(b, realB)) return std::strcmp(realA, realB) == 0;
  return std::strcmp(a, b) == 0;
}

// The weights 77, 150 and 29 sum to 256, so the shift keeps the result in 0 to 255: white gives
// 255 and pure red gives 255 × 77 >> 8 = 76.
uint8_t luminance(uint32_t pixel) {
  const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}

}  // namespace

HGLOBAL packedDibOf(const Canvas& canvas, bool mono) {
  DibHeader header;
  header.size = DIB_INFO_HEADER_BYTES;
  header.width = canvas.width;
  header.height = canvas.height;  // bottom-up
  header.planes = 1;
  header.bitCount = mono ? 1 : 24;
  header.xPixelsPerMetre = header.yPixelsPerMetre = PIXELS_PER_METRE_AT96_DPI;
  header.colorsUsed = mono ? 2 : 0;
  const size_t stride = static_cast<size_t>(DibRowStride(static_cast<uint32_t>(canvas.width), header.bitCount));
  header.imageSize = static_cast<uint32_t>(stride * static_cast<size_t>(canvas.height));
  const size_t tableBytes = DibColorTableSize(header);
  UniqueGlobal block = allocateGlobal(static_cast<size_t>(DibPixelOffset(header)) + header.imageSize, true);
  if (!block) return 0;
  {
    GlobalLockGuard lock(block.get());
    uint8_t* out = lock.data();
    writeDibInfoHeader(out, header);
    if (mono) putU32(out + DIB_INFO_HEADER_BYTES + 4, 0xFFFFFF);  // entry 0 black, entry 1 white
    uint8_t* rows = out + DIB_INFO_HEADER_BYTES + tableBytes;
    for (int32_t y = 0; y < canvas.height; ++y) {
      // Canvas row 0 is the top, but the DIB is bottom-up, so that row lands in the last stored
      // row.
      uint8_t* row = rows + stride * static_cast<size_t>(canvas.height - 1 - y);
      const uint32_t* in = canvas.row(y);
      for (int32_t x = 0; x < canvas.width; ++x) {
        if (mono) {
          // A light pixel sets its bit to table entry 1, white, and bit 7 of each byte is the
          // leftmost pixel, so x = 10 sets 0x20 in byte 1. A dark pixel such as pure red (76)
          // leaves its bit clear.
          if (luminance(in[x]) >= 128) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else {
          // Each 0xRRGGBB pixel is stored as blue, green, red, starting from its low byte.
          row[3 * x] = static_cast<uint8_t>(in[x]);
          row[3 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(in[x] >> 16);
        }
      }
    }
  }
  return block.release();
}

int32_t makeQuickView(Engine& engine, DocumentRecord& record, int32_t width, int32_t height,
                      bool mono, const char* path, const RenderParams& params) {
  // Returns 0 without writing anything when a side is out of range, the path is empty, or the path
  // names the document's own file.
  if (width <= 0 || height <= 0 || width > MAX_QUICK_VIEW_SIDE || height > MAX_QUICK_VIEW_SIDE ||
      !*path || samePath(path, record.fileName))
    return 0;
  const int writer = engine.filters().writerIndex();
  if (writer < 0) return 0;
  auto view = viewFor(engine, params, record);
  if (!view) return 0;
  PixelBuffer picture(width, height, view->background);
  if (!renderWithProgress(record, *view, picture.canvas())) return 0;
  UniqueGlobal dib(packedDibOf(picture.canvas(), mono));
  if (!dib) return 0;
  SaveRequest request{};
  request.imageType = 1;
  request.image = dib.get();
  // Gives 1 only when the writer reports SAVE_WRITTEN; the DIB is freed when dib leaves scope,
  // after the save.
  return engine.filters().filter(static_cast<size_t>(writer)).save(path, &request) == SAVE_WRITTEN;
}

}  // namespace quorlin::engine::render
