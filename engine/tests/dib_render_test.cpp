/*
 * Builds in-memory DIBs of one 2 × 2 picture in every depth, compression and row order that the
 * cases cover. It checks that drawDib paints each of them as the same 4 × 4 picture made of 2 × 2
 * blocks. A DIB whose block ends before its rows must fail with CutShort.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/platform/unique_handles.h"
#include "render/dib_renderer.h"

namespace {

using namespace quorlin;
using namespace quorlin::engine::render;

// The 2 × 2 picture every case codes: red, green / blue, white (top row first).
const uint32_t EXPECTED[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};

struct DibCase {
  const char* name;
  uint32_t headerSize;
  uint16_t bits;
  uint32_t compression;
  std::vector<uint8_t> extra;  // masks or colour table after the header
  // Each row's bytes before padding; blockOf pads them to the stride and reorders them for
  // bottom-up files.
  std::vector<std::vector<uint8_t>> rowsTopFirst;
  bool topDown;
};

HGLOBAL blockOf(const DibCase& c) {
  std::vector<uint8_t> bytes(c.headerSize, 0);
  putU32(bytes.data(), c.headerSize);
  putU32(bytes.data() + 4, 2);
  // A height of -2 marks top-down row order.
  putU32(bytes.data() + 8, c.topDown ? static_cast<uint32_t>(-2) : 2);
  putU16(bytes.data() + 12, 1);
  putU16(bytes.data() + 14, c.bits);
  putU32(bytes.data() + 16, c.compression);
  // With bit-field compression (3), the extra bytes are masks rather than colour table entries;
  // otherwise the count of 4-byte entries goes at colours used, so 16 palette bytes give 4.
  if (c.compression != 3) putU32(bytes.data() + 32, static_cast<uint32_t>(c.extra.size() / 4));
  // Headers of 52 bytes or more hold the three masks at offset 40; shorter headers get them
  // appended after the header.
  if (c.headerSize >= 52 && c.compression == 3) {  // masks inside a long header
    std::memcpy(bytes.data() + 40, c.extra.data(), 12);
  } else {
    bytes.insert(bytes.end(), c.extra.begin(), c.extra.end());
  }
  // Rows pad to 32-bit words: 24 bits gives (48 + 31) / 32 × 4 = 8 bytes, and 4 bits gives 4
  // bytes.
  const size_t stride = (2 * c.bits + 31) / 32 * 4;
  for (int i = 0; i < 2; ++i) {
    // Bottom-up DIBs store the bottom row first.
    std::vector<uint8_t> row = c.rowsTopFirst[c.topDown ? i : 1 - i];
    row.resize(stride, 0);
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

TEST(DibRender, EveryDepthAndLayoutDrawsTheSamePicture) {
  // Four blue, green, red, zero entries give red, green, blue and white, so indices 0 to 3 spell
  // out the expected picture.
  const std::vector<uint8_t> palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  const std::vector<uint8_t> masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  const std::vector<uint8_t> masksRgba = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0};  // R, G, B masks
  const DibCase cases[] = {
      {"8-bit bottom-up", 40, 8, 0, palette, {{0, 1}, {2, 3}}, false},
      {"8-bit top-down", 40, 8, 0, palette, {{0, 1}, {2, 3}}, true},
      {"4-bit", 40, 4, 0, palette, {{0x01}, {0x23}}, false},
      {"24-bit", 40, 24, 0, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}, false},
      // The table of a true-colour picture lies between its header and its rows.
      {"24-bit with a colour table", 40, 24, 0, palette, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}, false},
      {"16-bit 555", 40, 16, 0, {}, {{0x00, 0x7C, 0xE0, 0x03}, {0x1F, 0x00, 0xFF, 0x7F}}, false},
      {"16-bit 565 masks", 40, 16, 3, masks565, {{0x00, 0xF8, 0xE0, 0x07}, {0x1F, 0x00, 0xFF, 0xFF}}, true},
      {"32-bit", 40, 32, 0, {}, {{0, 0, 255, 0, 0, 255, 0, 0}, {255, 0, 0, 0, 255, 255, 255, 0}}, false},
      {"32-bit masks in a V5 header", 124, 32, 3, masksRgba,
       {{0xFF, 0, 0, 0, 0, 0xFF, 0, 0}, {0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}}, false},
  };
  for (const DibCase& c : cases) {
    const HGLOBAL block = blockOf(c);
    // The fill colour appears in no case, so any pixel left undrawn fails the check.
    PixelBuffer out(4, 4, 0x123456);
    EXPECT_TRUE(drawDib(block, {0, 0, 2, 2}, out.canvas()).ok()) << c.name;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(out.canvas().row(y)[x], EXPECTED[y / 2][x / 2]) << c.name << " " << x << "," << y;
    GlobalFree(block);
  }
}

TEST(DibRender, RefusesDibsWhoseRowsOrTablesAreCutShort) {
  DibCase c{"cut", 40, 24, 0, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}, false};
  const HGLOBAL block = blockOf(c);
  // 48 bytes keep the header and only one of the two 8-byte rows that are needed.
  GlobalReAlloc(block, 40 + 8, GMEM_MOVEABLE);
  PixelBuffer out(2, 2, 0);
  const Status drawn = drawDib(block, {0, 0, 1, 1}, out.canvas());
  ASSERT_FALSE(drawn.ok());
  EXPECT_EQ(drawn.error().kind, ErrorKind::CutShort);
  GlobalFree(block);
}

}  // namespace
