/*
 * Tests the drawing primitives on TestCanvas and on a surface DC: FillRect, MoveToEx and LineTo,
 * styled pens, R2_NOTXORPEN, Rectangle, SetPixel and GetPixel, and drawing on a 1-bit bitmap.
 * Results are compared as picture strings, with '#' for black and '.' for white, or as single
 * pixels. The clipping tests draw with extreme coordinates. One of them places the surface inside
 * a larger buffer and checks that no pixel outside it changes. ScopedPen selects a pen for the
 * length of a scope and restores the previous pen before deleting its own.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "gdi_test_canvas.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/surface_dc.h"

namespace {

using quorlin::gdi_testing::TestCanvas;

// A pen selected for the life of the object.
class ScopedPen {
 public:
  // The members are initialised in declaration order, so pen_ exists before SelectObject uses it.
  ScopedPen(HDC dc, int style, int width, COLORREF colour)
      : dc_(dc), pen_(CreatePen(style, width, colour)), previous_(SelectObject(dc, pen_)) {}
  // The previous pen is restored first, so the pen is no longer selected when it is deleted.
  ~ScopedPen() {
    SelectObject(dc_, previous_);
    DeleteObject(pen_);
  }

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ previous_;
};

TEST(GdiFill, FillRectCoversLeftTopAndExcludesRightBottom) {
  TestCanvas canvas(6, 4);
  // Left and top are inclusive, right and bottom exclusive, so columns 1 to 3 of rows 1 and 2 are
  // filled.
  const RECT rect{1, 1, 4, 3};
  EXPECT_NE(FillRect(canvas.dc(), &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  EXPECT_EQ(canvas.picture(), "......|.###..|.###..|......");
}

// Fills with any coordinates land inside the surface and nowhere else: the
// surface lies inside a larger buffer whose margins must stay untouched.
TEST(GdiFill, ClipsAtEveryEdgeWithoutWritingOutside) {
  struct Case {
    RECT rect;
    const char* picture;
  };
  // The rectangles reach out to the extremes of int. {5, 0, 9, 4} starts exactly at the right
  // edge, and {3, 3, 1, 1} has its corners reversed. Neither fills anything, because FillRect,
  // unlike Rectangle, does not reorder corners.
  const Case cases[] = {
      {{-5, -5, 2, 2}, "##...|##...|.....|....."},
      {{3, 2, 1000000, INT_MAX}, ".....|.....|...##|...##"},
      {{INT_MIN, 1, INT_MAX, 2}, ".....|#####|.....|....."},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, "#####|#####|#####|#####"},
      {{5, 0, 9, 4}, ".....|.....|.....|....."},
      {{3, 3, 1, 1}, ".....|.....|.....|....."},
  };
  constexpr int WIDTH = 5, HEIGHT = 4, MARGIN = 3;
  constexpr int STRIDE = WIDTH + 2 * MARGIN;
  for (const Case& c : cases) {
    // The surface is 5 x 4 and starts 3 pixels into an 11-pixel-wide buffer. Its stride passed to
    // createSurfaceDC is 11 * 4 = 44 bytes. The margins are pre-filled with 0x123456.
    std::vector<uint32_t> buffer(STRIDE * (HEIGHT + 2 * MARGIN), 0x123456);
    uint32_t* origin = buffer.data() + MARGIN * STRIDE + MARGIN;
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x) origin[y * STRIDE + x] = 0xFFFFFF;
    const HDC dc = quorlin::platform::createSurfaceDC(origin, WIDTH, HEIGHT, STRIDE * 4);
    ASSERT_NE(dc, 0u);
    FillRect(dc, &c.rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A line along y = INT_MIN lies wholly above the surface and must draw nothing.
    MoveToEx(dc, INT_MIN, INT_MIN, nullptr);
    LineTo(dc, INT_MAX, INT_MIN);  // along the row above the surface
    DeleteDC(dc);
    std::string picture;
    int untouchedMargin = 0;
    for (int y = -MARGIN; y < HEIGHT + MARGIN; ++y)
      for (int x = -MARGIN; x < WIDTH + MARGIN; ++x) {
        const uint32_t pixel = origin[y * STRIDE + x];
        if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) {
          untouchedMargin += pixel == 0x123456;
          continue;
        }
        if (x == 0 && y > 0) picture += '|';
        picture += pixel == 0 ? '#' : '.';
      }
    EXPECT_EQ(picture, c.picture) << c.rect.left << "," << c.rect.top;
    // Every margin pixel must still hold its fill: 11 * 10 - 5 * 4 = 90.
    EXPECT_EQ(untouchedMargin, STRIDE * (HEIGHT + 2 * MARGIN) - WIDTH * HEIGHT);
  }
}

TEST(GdiLine, BresenhamStepsExcludeTheEndPointAndMoveThePosition) {
  TestCanvas canvas(7, 4);
  POINT previous{};
  EXPECT_TRUE(MoveToEx(canvas.dc(), 0, 0, &previous));
  // The line from (0,0) to (5,2) draws (0,0), (1,0), (2,1), (3,1) and (4,2). The end point (5,2)
  // is left out, but it becomes the current position.
  EXPECT_TRUE(LineTo(canvas.dc(), 5, 2));
  EXPECT_EQ(canvas.picture(), "##.....|..##...|....#..|.......");
  POINT position{};
  EXPECT_TRUE(GetCurrentPositionEx(canvas.dc(), &position));
  EXPECT_EQ(position.x, 5);
  EXPECT_EQ(position.y, 2);
  // Backwards along a steep line: the start is drawn, the end is not.
  LineTo(canvas.dc(), 6, 0);
  EXPECT_EQ(canvas.at(5, 2), 0u);
  EXPECT_EQ(canvas.at(6, 0), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(6, 1), 0u);
}

// A clipped line with far-away ends draws exactly the pixels of the same line
// drawn short, so clipping neither shifts nor drops a step.
TEST(GdiLine, HugeCoordinatesClipToTheSamePixelsAsAShortLine) {
  struct Case {
    POINT farFrom, farTo, nearFrom, nearTo;
  };
  // Each far line passes through the canvas along the same pixels as its short partner. The last
  // case runs right to left, so its short reference ends at -1 and draws columns 9 down to 0.
  const Case cases[] = {
      {{-200000000, -100000000}, {200000000, 100000000}, {0, 0}, {10, 5}},
      {{-1000000000, -1000000000}, {1000000000, 1000000000}, {0, 0}, {10, 10}},
      {{3, INT_MIN}, {3, INT_MAX}, {3, 0}, {3, 10}},
      {{INT_MAX, 2}, {INT_MIN, 2}, {9, 2}, {-1, 2}},
  };
  for (const Case& c : cases) {
    TestCanvas clipped(10, 8), reference(10, 8);
    MoveToEx(clipped.dc(), c.farFrom.x, c.farFrom.y, nullptr);
    LineTo(clipped.dc(), c.farTo.x, c.farTo.y);
    MoveToEx(reference.dc(), c.nearFrom.x, c.nearFrom.y, nullptr);
    LineTo(reference.dc(), c.nearTo.x, c.nearTo.y);
    EXPECT_EQ(clipped.picture(), reference.picture()) << c.farFrom.x << "," << c.farFrom.y;
    EXPECT_NE(clipped.picture().find('#'), std::string::npos);
  }
}

TEST(GdiLine, StyledPensFollowTheirPatternAndFillGapsWhenOpaque) {
  struct Case {
    int style;
    int backgroundMode;
    const char* row;
  };
  // On a 30-pixel line, PS_DASH draws 18 pixels on and 6 off, and PS_DOT draws 3 on and 3 off.
  // With OPAQUE, the gaps take the red background colour. LineTo to x = 30 draws columns 0 to 29.
  const Case cases[] = {
      {PS_DASH, TRANSPARENT, "##################......######"},
      {PS_DOT, TRANSPARENT, "###...###...###...###...###..."},
      {PS_DASH, OPAQUE, "##################rrrrrr######"},
      {PS_SOLID, OPAQUE, "##############################"},
  };
  for (const Case& c : cases) {
    TestCanvas canvas(30, 1);
    ScopedPen pen(canvas.dc(), c.style, 1, RGB(0, 0, 0));
    SetBkMode(canvas.dc(), c.backgroundMode);
    SetBkColor(canvas.dc(), RGB(255, 0, 0));
    MoveToEx(canvas.dc(), 0, 0, nullptr);
    LineTo(canvas.dc(), 30, 0);
    EXPECT_EQ(canvas.picture({{0xFF0000, 'r'}}), c.row) << c.style;
  }
}

TEST(GdiLine, NotXorDrawnTwiceRestoresThePicture) {
  TestCanvas canvas(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) canvas.at(x, y) = static_cast<uint32_t>(x * 6151 + y * 977) & 0xFFFFFF;
  const std::vector<uint32_t> before = [&] {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) pixels.push_back(canvas.at(x, y));
    return pixels;
  }();
  ScopedPen pen(canvas.dc(), PS_DASH, 1, RGB(0, 0, 0));
  // The previous mode returned is the default R2_COPYPEN. With a black pen, NOTXORPEN gives ~(dest
  // ^ 0), which inverts the destination. A second pass therefore restores it, and the dash gaps
  // are left alone both times.
  EXPECT_EQ(SetROP2(canvas.dc(), R2_NOTXORPEN), R2_COPYPEN);
  // A null brush keeps Rectangle from painting its interior, which would not be undone by drawing
  // again.
  SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
  auto drawBand = [&] {
    MoveToEx(canvas.dc(), 2, 3, nullptr);
    LineTo(canvas.dc(), 37, 26);
    Rectangle(canvas.dc(), 5, 4, 31, 22);
  };
  drawBand();
  EXPECT_EQ(canvas.at(2, 3), ~before[3 * 40 + 2] & 0xFFFFFF);  // black pen: inverted
  EXPECT_EQ(canvas.at(5, 4), ~before[4 * 40 + 5] & 0xFFFFFF);  // a corner, inverted once
  drawBand();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(canvas.at(x, y), before[y * 40 + x]) << x << "," << y;
  // The brush is set back to WHITE_BRUSH, the default of a fresh DC. The pen is restored when
  // ScopedPen goes out of scope.
  SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
}

TEST(GdiRectangle, OutlineInPenInteriorInBrushAndSmallerWithANullPen) {
  TestCanvas canvas(7, 6);
  const HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  const HGDIOBJ previousBrush = SelectObject(canvas.dc(), grey);
  // A 1-pixel black outline spans columns 1 to 5 and rows 1 to 4, with the grey brush inside.
  EXPECT_TRUE(Rectangle(canvas.dc(), 1, 1, 6, 5));
  EXPECT_EQ(canvas.picture({{0x808080, 'g'}}), ".......|.#####.|.#ggg#.|.#ggg#.|.#####.|.......");
  canvas.fill(0xFFFFFF);
  const HGDIOBJ previousPen = SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
  // With a null pen, the reordered corners fill only columns 1 to 4 and rows 1 to 3, one pixel
  // short on the right and bottom.
  EXPECT_TRUE(Rectangle(canvas.dc(), 6, 5, 1, 1));  // corners in any order
  EXPECT_EQ(canvas.picture({{0x808080, 'g'}}), ".......|.gggg..|.gggg..|.gggg..|.......|.......");
  SelectObject(canvas.dc(), previousPen);
  SelectObject(canvas.dc(), previousBrush);
  EXPECT_TRUE(DeleteObject(grey));
}

TEST(GdiPixel, SetAndGetInsideTheSurfaceOnly) {
  TestCanvas canvas(3, 3);
  // SetPixel returns the colour it set. The canvas stores it as 0x0A141E in 0xRRGGBB order.
  EXPECT_EQ(SetPixel(canvas.dc(), 1, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
  EXPECT_EQ(canvas.at(1, 2), 0x0A141Eu);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 2), RGB(10, 20, 30));
  // Coordinates outside the 3 x 3 surface, and a null DC, give CLR_INVALID.
  EXPECT_EQ(SetPixel(canvas.dc(), 3, 0, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(canvas.dc(), -1, 0, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 3), CLR_INVALID);
  EXPECT_EQ(GetPixel(0, 0, 0), CLR_INVALID);
}

}  // namespace

namespace {

// Quick views may be drawn straight onto a 1-bit bitmap.
TEST(GdiMonochrome, FillsLinesAndTextDrawOnAOneBitBitmap) {
  const HBITMAP mono = CreateBitmap(40, 20, 1, 1, nullptr);
  const HDC dc = CreateCompatibleDC(0);
  const HGDIOBJ previousBitmap = SelectObject(dc, mono);
  const COLORREF white = RGB(255, 255, 255);
  // A bitmap created without bits reads as black.
  EXPECT_EQ(GetPixel(dc, 5, 5), 0u);
  const RECT all{0, 0, 40, 20};
  // Light grey maps to white, the nearer of the two monochrome colours.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));  // nearest: white
  EXPECT_EQ(GetPixel(dc, 39, 19), white);
  SetROP2(dc, R2_NOTXORPEN);
  for (int pass = 0; pass < 2; ++pass) {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 10, 0);
    // The first pass inverts columns 0 to 9 of white to black, and the second pass inverts them
    // back. Column 10 is the excluded end point, so it is never drawn.
    EXPECT_EQ(GetPixel(dc, 9, 0), pass == 0 ? 0u : white);
    EXPECT_EQ(GetPixel(dc, 10, 0), white);
  }
  SetROP2(dc, R2_COPYPEN);
  LOGFONTA font{};
  font.lfHeight = -16;
  std::strcpy(font.lfFaceName, "Courier New");
  const HFONT handle = CreateFontIndirectA(&font);
  const HGDIOBJ previousFont = SelectObject(dc, handle);
  SetBkMode(dc, TRANSPARENT);
  EXPECT_TRUE(TextOutA(dc, 2, 2, "X", 1));
  // Every pixel must be pure black or white. Counting the black ones shows that the glyph left
  // more than 10 pixels.
  int black = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const COLORREF pixel = GetPixel(dc, x, y);
      ASSERT_TRUE(pixel == 0 || pixel == white);
      black += pixel == 0;
    }
  EXPECT_GT(black, 10);
  SelectObject(dc, previousFont);
  SelectObject(dc, previousBitmap);
  DeleteObject(handle);
  DeleteObject(mono);
  DeleteDC(dc);
}

}  // namespace
