/*
 * Exercises StretchBlt, BitBlt, StretchDIBits and QuorlinStretchDIBits by drawing onto TestCanvas
 * surfaces and comparing picture strings. In those strings rows are joined by '|', black shows as
 * '#', white as '.', and other colours as the letters given in LEGEND. makeDib builds packed DIBs
 * of one fixed 3 x 2 PICTURE from each DibCase, covering every depth, header size and mask layout.
 * Every case must reproduce the same scaled picture. The last test breaks single header fields to
 * check that the DIB functions refuse bad input without drawing anything.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "gdi_test_canvas.h"
#include "quorlin/platform/gdi.h"

namespace {

using quorlin::gdi_testing::TestCanvas;

// These constants are canvas pixel values in 0xRRGGBB order, not COLORREF, which RGB() packs as
// 0x00BBGGRR.
constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, YELLOW = 0xFFFF00;
// Maps canvas pixels to picture letters. 0x808080 ('m') is the mid-grey that HALFTONE gives when
// it averages black and white.
const std::map<uint32_t, char> LEGEND = {{RED, 'r'}, {GREEN, 'g'}, {BLUE, 'b'},
                                          {YELLOW, 'y'}, {0x808080, 'm'}};

// Nearest-pixel scaling: each source pixel of the 2 x 2 source becomes a 2 x 2 block in the 4 x 4
// destination.
TEST(GdiStretchBlt, NearestPixelEnlargesMirrorsAndShrinks) {
  TestCanvas source(2, 2);
  source.at(0, 0) = RED;
  source.at(1, 0) = GREEN;
  source.at(0, 1) = BLUE;
  source.at(1, 1) = YELLOW;
  TestCanvas big(4, 4);
  EXPECT_TRUE(StretchBlt(big.dc(), 0, 0, 4, 4, source.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(big.picture(LEGEND), "rrgg|rrgg|bbyy|bbyy");
  TestCanvas mirrored(3, 2);
  // The destination starts at x = 2 with width -2, so it covers columns 1 and 0 in reverse and the
  // row is mirrored. Column 2 is never written, so it stays '.'.
  EXPECT_TRUE(StretchBlt(mirrored.dc(), 2, 0, -2, 2, source.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(mirrored.picture(LEGEND), "gr.|yb.");
  // Source pixels beyond the source leave the destination alone.
  TestCanvas partly(4, 1);
  // The source rectangle starts at column 1 and is 4 wide, but only column 1 exists. It maps 1:1
  // onto destination column 0, and columns 1 to 3 stay white.
  EXPECT_TRUE(StretchBlt(partly.dc(), 0, 0, 4, 1, source.dc(), 1, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(partly.picture(LEGEND), "g...");
}

// The checkerboard is black wherever x + y is even. Shrinking 4 x 4 to 2 x 2 merges each 2 x 2
// block, and every block holds two black and two white pixels.
TEST(GdiStretchBlt, HalftoneAveragesWhereColorOnColorPicks) {
  TestCanvas checker(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker.at(x, y) = (x + y) % 2 ? 0xFFFFFF : 0;
  TestCanvas picked(2, 2), averaged(2, 2);
  // The previous mode returned here, BLACKONWHITE, is the default on a fresh canvas. COLORONCOLOR
  // keeps one pixel per block: (0,0), (2,0), (0,2) and (2,2) all have an even x + y, so every
  // result is black.
  EXPECT_EQ(SetStretchBltMode(picked.dc(), COLORONCOLOR), BLACKONWHITE);
  EXPECT_TRUE(StretchBlt(picked.dc(), 0, 0, 2, 2, checker.dc(), 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(picked.picture(), "##|##");
  SetStretchBltMode(averaged.dc(), HALFTONE);
  EXPECT_TRUE(StretchBlt(averaged.dc(), 0, 0, 2, 2, checker.dc(), 0, 0, 4, 4, SRCCOPY));
  // HALFTONE averages each block of two blacks and two whites to 0x808080, drawn as 'm'.
  EXPECT_EQ(averaged.picture(LEGEND), "mm|mm");
}

// Each raster operation's expected pixel is computed with the same bitwise expression on the
// 0xRRGGBB values. NOT results are masked to 24 bits.
TEST(GdiBitBlt, RasterOperationsCombineSourceDestinationAndBrush) {
  constexpr uint32_t SOURCE = 0x55AA0F, DESTINATION = 0x33CC99, BRUSH = 0x123456;
  struct Case {
    DWORD rop;
    uint32_t expected;
  };
  // The brush value BRUSH equals RGB(0x12, 0x34, 0x56) read in canvas order. This is what lets
  // PATCOPY, MERGECOPY and PATINVERT be written with it directly.
  const Case cases[] = {
      {SRCCOPY, SOURCE},
      {NOTSRCCOPY, ~SOURCE & 0xFFFFFF},
      {SRCAND, SOURCE & DESTINATION},
      {SRCPAINT, SOURCE | DESTINATION},
      {SRCINVERT, SOURCE ^ DESTINATION},
      {WHITENESS, 0xFFFFFF},
      {BLACKNESS, 0},
      {PATCOPY, BRUSH},
      {DSTINVERT, ~DESTINATION & 0xFFFFFF},
      {MERGECOPY, BRUSH & SOURCE},
      {PATINVERT, BRUSH ^ DESTINATION},
  };
  TestCanvas source(1, 1, SOURCE);
  const HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  for (const Case& c : cases) {
    // Each case gets a fresh 3-pixel destination and blits only its middle pixel. Checking both
    // neighbours proves that the operation stays inside the 1 x 1 rectangle.
    TestCanvas destination(3, 1, DESTINATION);
    const HGDIOBJ previous = SelectObject(destination.dc(), brush);
    EXPECT_TRUE(BitBlt(destination.dc(), 1, 0, 1, 1, source.dc(), 0, 0, c.rop));
    EXPECT_EQ(destination.at(1, 0), c.expected) << std::hex << c.rop;
    EXPECT_EQ(destination.at(0, 0), DESTINATION);
    EXPECT_EQ(destination.at(2, 0), DESTINATION);
    // The original brush is restored before the canvas goes out of scope. The brush is deleted
    // only after the loop, once no DC holds it.
    SelectObject(destination.dc(), previous);
  }
  DeleteObject(brush);
}

TEST(GdiBitBlt, MonochromeBitmapsTakeTheDeviceContextColours) {
  const uint8_t rows[2] = {0xA0, 0x00};  // 1, 0, 1, 0...; rows padded to 2 bytes
  // A 4 x 1 bitmap with one plane and one bit per pixel, built from the first byte of rows.
  const HBITMAP mono = CreateBitmap(4, 1, 1, 1, rows);
  ASSERT_NE(mono, 0u);
  const HDC monoDc = CreateCompatibleDC(0);
  const HGDIOBJ previous = SelectObject(monoDc, mono);
  TestCanvas colour(4, 1);
  SetTextColor(colour.dc(), RGB(255, 0, 0));
  SetBkColor(colour.dc(), RGB(0, 0, 255));
  EXPECT_TRUE(BitBlt(colour.dc(), 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY));
  EXPECT_EQ(colour.picture(LEGEND), "brbr");  // 1 bits: background, 0 bits: text

  colour.at(0, 0) = GREEN;
  colour.at(1, 0) = RED;
  colour.at(2, 0) = GREEN;
  colour.at(3, 0) = 0xFFFFFF;
  SetBkColor(colour.dc(), RGB(0, 255, 0));
  EXPECT_TRUE(BitBlt(monoDc, 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY));
  const COLORREF expected[4] = {RGB(255, 255, 255), 0, RGB(255, 255, 255), 0};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(monoDc, x, 0), expected[x]) << x;
  // The bitmap is deselected before the DC and the bitmap are deleted.
  SelectObject(monoDc, previous);
  DeleteDC(monoDc);
  DeleteObject(mono);
}

// A packed DIB of the 3 x 2 picture red green blue / white black yellow.
struct PackedDib {
  // The header bytes, followed by the 12 mask bytes when a 40-byte header uses BI_BITFIELDS, and
  // then the colour table for depths of 8 bits or fewer.
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  const BITMAPINFO* header() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// headerSize is 40, 108 or 124. The masks are red, green, blue in that order. makeDib uses them to
// pack 16- and 32-bit pixels, and writes them into the header only for BI_BITFIELDS.
struct DibCase {
  const char* name;
  int bitCount;
  DWORD compression;
  uint32_t headerSize;
  uint32_t masks[3];
};

// Rows are listed top first. Row 1 is white, black, yellow.
const uint32_t PICTURE[2][3] = {{RED, GREEN, BLUE}, {0xFFFFFF, 0, YELLOW}};

// Writes the low size bytes of value in little-endian order. offset + size must lie inside bytes,
// because indexing is unchecked.
void put(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each channel that is non-zero contributes its whole mask. For example, YELLOW with the 5-6-5
// masks gives 0xF800 | 0x7E0 = 0xFFE0.
uint32_t packWithMasks(uint32_t rgb, const uint32_t masks[3]) {
  uint32_t packed = 0;
  const uint32_t channels[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
  for (int c = 0; c < 3; ++c)
    if (channels[c]) packed |= masks[c];  // the picture's channels are all 0 or 255
  return packed;
}

// The colour table lists the six PICTURE pixels in row order, so an indexed pixel's value is just
// its position 3 * y + x. Each table entry is written as a little-endian 0xRRGGBB, which lays the
// bytes out as an RGBQUAD: blue, green, red, reserved.
PackedDib makeDib(const DibCase& c, bool topDown) {
  const std::vector<uint32_t> table = {RED, GREEN, BLUE, 0xFFFFFF, 0, YELLOW};
  const bool indexed = c.bitCount <= 8;
  // With a 40-byte header, BI_BITFIELDS masks follow the header as 12 extra bytes. V4 and V5
  // headers already hold them at offset 40, inside the header.
  const bool masksAfter = c.compression == BI_BITFIELDS && c.headerSize == 40;
  PackedDib dib;
  dib.info.assign(c.headerSize + (masksAfter ? 12 : 0) + (indexed ? 4 * table.size() : 0), 0);
  put(dib.info, 0, c.headerSize, 4);
  put(dib.info, 4, 3, 4);
  // Width is 3. The height is -2 for a top-down DIB and 2 for a bottom-up one. Offsets 12, 14 and
  // 16 are planes, bit count and compression.
  put(dib.info, 8, static_cast<uint32_t>(topDown ? -2 : 2), 4);
  put(dib.info, 12, 1, 2);
  put(dib.info, 14, static_cast<uint32_t>(c.bitCount), 2);
  put(dib.info, 16, c.compression, 4);
  // Offset 32 is the count of table entries used: 6.
  if (indexed) put(dib.info, 32, static_cast<uint32_t>(table.size()), 4);
  if (c.compression == BI_BITFIELDS)
    for (int i = 0; i < 3; ++i) put(dib.info, 40 + 4 * i, c.masks[i], 4);
  const size_t tableAt = c.headerSize + (masksAfter ? 12 : 0);
  for (size_t i = 0; indexed && i < table.size(); ++i) put(dib.info, tableAt + 4 * i, table[i], 4);

  // Rows are padded to whole 32-bit words. For example, 4 bits gives (12 + 31) / 32 * 4 = 4 bytes,
  // and 24 bits gives (72 + 31) / 32 * 4 = 12, which is 9 bytes of pixels plus 3 bytes of padding.
  const size_t stride = (3 * static_cast<size_t>(c.bitCount) + 31) / 32 * 4;
  dib.bits.assign(2 * stride, 0);
  for (int y = 0; y < 2; ++y) {
    // A bottom-up DIB stores image row 1 first, so image row y lands in stored row 1 - y.
    const size_t row = stride * static_cast<size_t>(topDown ? y : 1 - y);
    for (int x = 0; x < 3; ++x) {
      const uint32_t rgb = PICTURE[y][x];
      const uint32_t index = static_cast<uint32_t>(3 * y + x);
      switch (c.bitCount) {
        case 1: break;  // handled below: only black and white fit
        // In a 4-bit DIB, even x goes into the high nibble and odd x into the low nibble of the
        // same byte.
        case 4: dib.bits[row + x / 2] |= static_cast<uint8_t>(index << (x % 2 ? 0 : 4)); break;
        case 8: dib.bits[row + x] = static_cast<uint8_t>(index); break;
        case 16: put(dib.bits, row + 2 * x, packWithMasks(rgb, c.masks), 2); break;
        // A little-endian 0xRRGGBB writes blue, green, red, which is the 24-bit DIB byte order.
        case 24: put(dib.bits, row + 3 * x, rgb, 3); break;
        default: put(dib.bits, row + 4 * x, packWithMasks(rgb, c.masks), 4); break;
      }
    }
  }
  return dib;
}

// The BI_RGB rows carry masks only to pack pixels in the default 5-5-5 or 8-8-8 layout. The V4
// case reverses the channels so that red sits in the low byte.
const DibCase DIB_CASES[] = {
    {"4-bit", 4, BI_RGB, 40, {}},
    {"8-bit", 8, BI_RGB, 40, {}},
    {"16-bit 5-5-5", 16, BI_RGB, 40, {0x7C00, 0x3E0, 0x1F}},
    {"16-bit 5-6-5 after the header", 16, BI_BITFIELDS, 40, {0xF800, 0x7E0, 0x1F}},
    {"24-bit", 24, BI_RGB, 40, {}},
    {"32-bit", 32, BI_RGB, 40, {0xFF0000, 0xFF00, 0xFF}},
    {"32-bit masks in a V4 header", 32, BI_BITFIELDS, 108, {0xFF, 0xFF00, 0xFF0000}},
    {"32-bit masks in a V5 header", 32, BI_BITFIELDS, 124, {0xFF000000, 0xFF0000, 0xFF00}},
};

// Each source pixel doubles into a 2 x 2 block of the 6 x 4 canvas. The return value 2 is the
// source height in scan lines. QuorlinStretchDIBits also receives the byte sizes of the bits and
// of the info, so it can check them.
TEST(GdiStretchDIBits, EveryDepthAndOrientationScalesToTheSamePicture) {
  for (const DibCase& c : DIB_CASES) {
    for (bool topDown : {false, true}) {
      const PackedDib dib = makeDib(c, topDown);
      TestCanvas canvas(6, 4);
      EXPECT_EQ(QuorlinStretchDIBits(canvas.dc(), 0, 0, 6, 4, 0, 0, 3, 2, dib.bits.data(),
                                     dib.bits.size(), dib.header(), dib.info.size(),
                                     DIB_RGB_COLORS, SRCCOPY),
                2)
          << c.name;
      EXPECT_EQ(canvas.picture(LEGEND), "rrggbb|rrggbb|..##yy|..##yy")
          << c.name << (topDown ? " top-down" : " bottom-up");
    }
  }
}

// The info is 48 bytes: a 40-byte header and two table entries. Index 0 is yellow and index 1 is
// blue. The height is +2, so the DIB is stored bottom-up. Each row is padded to 4 bytes. The first
// stored row, 0x20 (bits 0 0 1), is the bottom image row and gives "yyb". The second stored row,
// 0xA0 (bits 1 0 1), is the top image row and gives "byb".
TEST(GdiStretchDIBits, MonochromeDibUsesItsColourTable) {
  // 1 bit: table {yellow, blue}; rows 1 0 1 / 0 0 1, stored bottom-up.
  std::vector<uint8_t> info(48, 0);
  put(info, 0, 40, 4);
  put(info, 4, 3, 4);
  put(info, 8, 2, 4);
  put(info, 12, 1, 2);
  put(info, 14, 1, 2);
  put(info, 40, YELLOW, 4);
  put(info, 44, BLUE, 4);
  const uint8_t bits[8] = {0x20, 0, 0, 0, 0xA0, 0, 0, 0};
  TestCanvas canvas(3, 2);
  EXPECT_NE(StretchDIBits(canvas.dc(), 0, 0, 3, 2, 0, 0, 3, 2, bits,
                          reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(canvas.picture(LEGEND), "byb|yyb");
}

TEST(GdiStretchDIBits, SourceRowsCountFromTheBottomOfABottomUpDib) {
  for (bool topDown : {false, true}) {
    // DIB_CASES[4] is the 24-bit case. The source rectangle is row 0, height 1. That is the bottom
    // image row (white, black, yellow) when the DIB is bottom-up, and the top row (red, green,
    // blue) when it is top-down.
    const PackedDib dib = makeDib(DIB_CASES[4], topDown);
    TestCanvas canvas(3, 1);
    StretchDIBits(canvas.dc(), 0, 0, 3, 1, 0, 0, 3, 1, dib.bits.data(), dib.header(),
                  DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.picture(LEGEND), topDown ? "rgb" : ".#y");
  }
}

TEST(GdiStretchDIBits, RefusesShortBuffersAndMalformedHeaders) {
  // This uses the 8-bit bottom-up DIB, whose info needs 40 header bytes plus a 24-byte table.
  const PackedDib dib = makeDib(DIB_CASES[1], false);
  TestCanvas canvas(3, 2);
  auto draw = [&](const std::vector<uint8_t>& info, size_t infoBytes, size_t bitsBytes) {
    return QuorlinStretchDIBits(canvas.dc(), 0, 0, 3, 2, 0, 0, 3, 2, dib.bits.data(), bitsBytes,
                                reinterpret_cast<const BITMAPINFO*>(info.data()), infoBytes,
                                DIB_RGB_COLORS, SRCCOPY);
  };
  // The bits are one byte short of 2 rows of 4 bytes. The next two calls give an info size that
  // cuts off the table and one smaller than the header-size field itself.
  EXPECT_EQ(draw(dib.info, dib.info.size(), dib.bits.size() - 1), 0);
  EXPECT_EQ(draw(dib.info, 40, dib.bits.size()), 0);  // colour table cut off
  EXPECT_EQ(draw(dib.info, 3, dib.bits.size()), 0);
  struct Corruption {
    size_t offset;
    uint32_t value;
    int size;
  };
  const Corruption corruptions[] = {
      {0, 41, 4},                 // unknown header size
      {4, 0, 4},                  // no width
      {8, 0x80000000u, 4},        // height INT_MIN
      {4, 70000, 4},              // past the dimension limit
      {14, 3, 2},                 // no such bit count
      {16, BI_BITFIELDS, 4},      // masks on 8 bits
      {16, BI_RLE8, 4},           // compression not taken
  };
  // Each corruption changes one field of a fresh copy of the otherwise valid header. Offsets 0, 4,
  // 8, 14 and 16 are the size, width, height, bit count and compression fields.
  for (const Corruption& corruption : corruptions) {
    std::vector<uint8_t> info = dib.info;
    put(info, corruption.offset, corruption.value, corruption.size);
    EXPECT_EQ(draw(info, info.size(), dib.bits.size()), 0) << corruption.offset;
  }
  // Every refused call left the canvas untouched, so it is still all white.
  EXPECT_EQ(canvas.picture(), "...|...");
}

}  // namespace
