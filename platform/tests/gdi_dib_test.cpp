/*
 * Tests DIB sections, GetDIBits and CreateDIBitmap. It checks where a section's caller-owned bits
 * sit in memory, round-trips a canvas through GetDIBits and CreateDIBitmap at 1, 8, 24 and 32 bits
 * in both orientations, and checks header-only queries and partial row ranges. InfoWithTable
 * supplies a BITMAPINFO large enough for any colour table. readPixels reads a bitmap back as
 * top-down 32-bit pixels for comparison. PaletteFixture provides a logical palette for the 8-bit
 * case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gdi_test_canvas.h"
#include "quorlin/platform/gdi.h"

namespace {

using quorlin::gdi_testing::TestCanvas;

// A BITMAPINFO with room for a full 256-entry colour table.
struct InfoWithTable {
  // The header is followed directly by 256 RGBQUADs, laid out like BITMAPINFO's bmiColors but
  // longer, so get() can reinterpret the whole object.
  BITMAPINFOHEADER header{};
  RGBQUAD colours[256]{};
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// Converts an RGBQUAD into the 0xRRGGBB order used by canvas pixels and by the colour lists.
uint32_t rgbOf(const RGBQUAD& quad) {
  return static_cast<uint32_t>(quad.rgbRed) << 16 | quad.rgbGreen << 8 | quad.rgbBlue;
}

// The bitmap's pixels, top row first, through a 32-bit top-down GetDIBits.
std::vector<uint32_t> readPixels(HDC dc, HBITMAP bitmap, int width, int height) {
  // Value-initialised, so compression is 0 (BI_RGB). The negative height asks for top-down rows,
  // so pixels[y * width + x] is image pixel (x, y).
  InfoWithTable info;
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biHeight = -height;
  info.header.biBitCount = 32;
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), info.get(),
                      DIB_RGB_COLORS),
            height);
  return pixels;
}

// Builds a LOGPALETTE in a byte buffer sized for all the entries and creates the palette from it.
// The destructor deletes the palette, so the owner must deselect it first, because the objects
// tests show that a selected object is not deleted.
class PaletteFixture {
 public:
  explicit PaletteFixture(const std::vector<uint32_t>& colours) {
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + colours.size() * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(colours.size());
    auto* entries = reinterpret_cast<PALETTEENTRY*>(storage.data() + offsetof(LOGPALETTE, palPalEntry));
    for (size_t i = 0; i < colours.size(); ++i)
      entries[i] = {static_cast<BYTE>(colours[i] >> 16), static_cast<BYTE>(colours[i] >> 8),
                    static_cast<BYTE>(colours[i]), 0};
    palette = CreatePalette(logical);
  }
  ~PaletteFixture() { DeleteObject(palette); }
  HPALETTE palette;
};

TEST(GdiDibSection, CallerWritesRowsInTheHeadersOrderAndDrawingUsesTheTable) {
  InfoWithTable info;
  // The header describes a 3 x 2 image (positive height, so bottom-up), 1 plane, 8 bits, BI_RGB,
  // with 3 colours used. Each row pads 3 bytes up to 4.
  info.header = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 8, BI_RGB, 0, 0, 0, 3, 0};
  info.colours[0] = {0, 0, 0, 0};
  info.colours[1] = {255, 255, 255, 0};
  info.colours[2] = {0, 0, 255, 0};  // red
  void* bits = nullptr;
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP section = CreateDIBSection(dc, info.get(), DIB_RGB_COLORS, &bits, 0, 0);
  ASSERT_NE(section, 0u);
  auto* bytes = static_cast<uint8_t*>(bits);
  // Rows are 4 bytes apart, so bytes[0] is pixel (0, 1) and bytes[4] is pixel (0, 0). They hold
  // table indices: red and white.
  bytes[0] = 2;  // first stored row: the bottom row of a bottom-up DIB
  bytes[4] = 1;
  const HGDIOBJ previous = SelectObject(dc, section);
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  const HBRUSH nearlyRed = CreateSolidBrush(RGB(250, 10, 0));
  const RECT right{2, 0, 3, 2};
  // The brush fills column 2 of both rows. The DIB section stores the index of the closest table
  // entry, red (2), at bytes[2] and bytes[6].
  FillRect(dc, &right, nearlyRed);
  EXPECT_EQ(bytes[2], 2);  // nearest table entry
  EXPECT_EQ(bytes[6], 2);
  BITMAP described{};
  GetObjectA(section, sizeof described, &described);
  EXPECT_EQ(described.bmBits, bits);
  EXPECT_EQ(described.bmWidthBytes, 4);
  EXPECT_EQ(described.bmBitsPixel, 8);
  SelectObject(dc, previous);
  DeleteObject(nearlyRed);
  DeleteObject(section);
  DeleteDC(dc);

  // none starts non-null, so the test can see that the failed call clears the pointer.
  void* none = &info;
  info.header.biBitCount = 16;  // readable, but not a drawing surface here
  EXPECT_EQ(CreateDIBSection(0, info.get(), DIB_RGB_COLORS, &none, 0, 0), 0u);
  EXPECT_EQ(none, nullptr);
}

// A 5 x 3 picture in colours every output depth can hold, read back through
// GetDIBits and rebuilt with CreateDIBitmap.
TEST(GdiDibConversion, RoundTripsAtEveryOutputDepth) {
  const std::vector<uint32_t> colours = {0x000000, 0xFFFFFF, 0xFF0000, 0x33CC66, 0x0000FF};
  struct Case {
    WORD bitCount;
    bool topDown;
    bool blackAndWhiteOnly;
    bool withPalette;
  };
  const Case cases[] = {{1, false, true, false},  {1, true, true, false},
                        {8, false, false, true},  {8, true, false, false},
                        {24, false, false, false}, {24, true, false, false},
                        {32, false, false, false}, {32, true, false, false}};
  for (const Case& c : cases) {
    TestCanvas canvas(5, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        canvas.at(x, y) = c.blackAndWhiteOnly ? ((x + 2 * y) % 3 ? 0xFFFFFF : 0)
                                              : colours[static_cast<size_t>(x + y) % 5];
    // The canvas is copied into a separate compatible bitmap. That bitmap is deselected again so
    // GetDIBits can read it.
    const HBITMAP original = CreateCompatibleBitmap(canvas.dc(), 5, 3);
    const HDC copyDc = CreateCompatibleDC(canvas.dc());
    const HGDIOBJ previous = SelectObject(copyDc, original);
    BitBlt(copyDc, 0, 0, 5, 3, canvas.dc(), 0, 0, SRCCOPY);
    SelectObject(copyDc, previous);

    PaletteFixture palette(colours);
    const HPALETTE oldPalette = c.withPalette ? SelectPalette(canvas.dc(), palette.palette, FALSE) : 0;
    InfoWithTable info;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    // Only the sign of the height matters for this header-only call (bits null). It fills in a
    // width of 5, a height of 3 with the same sign, and biSizeImage.
    info.header.biHeight = c.topDown ? -1 : 1;
    info.header.biBitCount = c.bitCount;
    ASSERT_NE(GetDIBits(canvas.dc(), original, 0, 3, nullptr, info.get(), DIB_RGB_COLORS), 0);
    // 5 pixels need (5 * bpp + 31) / 32 * 4 bytes per row: 4 at 1 bit, 8 at 8 bits, 16 at 24 bits
    // and 20 at 32 bits.
    const size_t stride = (5 * static_cast<size_t>(c.bitCount) + 31) / 32 * 4;
    EXPECT_EQ(info.header.biSizeImage, stride * 3) << c.bitCount;
    EXPECT_EQ(info.header.biWidth, 5);
    EXPECT_EQ(info.header.biHeight, c.topDown ? -3 : 3);
    std::vector<uint8_t> bits(info.header.biSizeImage);
    // A buffer one byte smaller than biSizeImage is refused with 0.
    EXPECT_EQ(QuorlinGetDIBits(canvas.dc(), original, 0, 3, bits.data(), bits.size() - 1,
                               info.get(), DIB_RGB_COLORS),
              0);
    ASSERT_EQ(GetDIBits(canvas.dc(), original, 0, 3, bits.data(), info.get(), DIB_RGB_COLORS), 3);
    if (c.withPalette) {
      for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(rgbOf(info.colours[i]), colours[i]);
      // Pixel (3, 0) has colour index (3 + 0) % 5 = 3. In an 8-bit row, its byte lies at stored
      // row * stride + 3.
      const size_t bottomFirst = c.topDown ? 0 : 2;  // the stored row holding image row 0
      EXPECT_EQ(bits[bottomFirst * stride + 3], 3);   // pixel (3, 0) is colours[3]
      SelectPalette(canvas.dc(), oldPalette, FALSE);
    }
    if (c.bitCount == 24) {  // the first stored row is the bottom row unless top-down
      const int y = c.topDown ? 0 : 2;
      // The first three bytes are blue, green, red. Assembled little-endian, they give 0xRRGGBB
      // for canvas pixel (0, 2) when bottom-up and (0, 0) when top-down.
      const uint32_t first = bits[0] | bits[1] << 8 | bits[2] << 16;
      EXPECT_EQ(first, canvas.at(0, y));
    }

    // Rebuilds a bitmap from the header, table and bits. Reading it back must match the original,
    // and the original must match the canvas pixel for pixel.
    const HBITMAP rebuilt =
        CreateDIBitmap(canvas.dc(), &info.header, CBM_INIT, bits.data(), info.get(), DIB_RGB_COLORS);
    ASSERT_NE(rebuilt, 0u);
    const std::vector<uint32_t> expected = readPixels(canvas.dc(), original, 5, 3);
    EXPECT_EQ(readPixels(canvas.dc(), rebuilt, 5, 3), expected) << c.bitCount << c.topDown;
    for (int i = 0; i < 15; ++i) EXPECT_EQ(expected[i], canvas.at(i % 5, i / 5));
    DeleteObject(rebuilt);
    DeleteObject(original);
    DeleteDC(copyDc);
  }
}

TEST(GdiDibConversion, HeaderOnlyCallsAndPartialRowRanges) {
  TestCanvas canvas(2, 4);
  // Column 0 of row y holds the value y, so each read-back pixel shows which image row it came
  // from.
  for (int y = 0; y < 4; ++y) canvas.at(0, y) = static_cast<uint32_t>(y);
  InfoWithTable info;
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  // With no bits, the call fills in the header: width 2, height 4, 32 bits and 2 * 4 * 4 = 32
  // bytes. The return value is 4 here.
  EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 0, nullptr, info.get(), DIB_RGB_COLORS), 4);
  EXPECT_EQ(info.header.biWidth, 2);
  EXPECT_EQ(info.header.biHeight, 4);
  EXPECT_EQ(info.header.biBitCount, 32);
  EXPECT_EQ(info.header.biSizeImage, 32u);
  // Bottom-up: stored rows 1 and 2 are image rows 2 and 1.
  uint32_t rows[4] = {};
  // The header is still bottom-up, so starting at stored row 1 reads image rows 2 and 1. Each row
  // is 2 pixels wide, so the second row starts at rows[2].
  EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 1, 2, rows, info.get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(rows[0], 2u);
  EXPECT_EQ(rows[2], 1u);
  // Asking for 5 rows from stored row 3 reads only the one remaining row, image row 0. Starting at
  // row 4 reads nothing.
  EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 3, 5, rows, info.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(rows[0], 0u);
  EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 4, 1, rows, info.get(), DIB_RGB_COLORS), 0);
  info.header.biBitCount = 4;
  // A 4-bit request and an unknown header size are both refused with 0.
  EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 1, rows, info.get(), DIB_RGB_COLORS), 0);
  info.header.biBitCount = 32;
  info.header.biSize = 1000;
  EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 1, rows, info.get(), DIB_RGB_COLORS), 0);
}

}  // namespace
