/*
 * Checks text drawing through the font mapping. It covers which font file a face name selects and
 * the metrics for a positive cell height or a negative character height. It also checks where
 * TextOutA puts ink for each alignment, how opaque and transparent modes treat the cell, and that
 * bold draws more ink. Helpers build a LOGFONTA, keep a font selected for one scope, and measure
 * the box and darkness of all non-background pixels on a TestCanvas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gdi/font_cache.h"
#include "gdi_test_canvas.h"
#include "quorlin/platform/gdi.h"

namespace {

using quorlin::gdi_testing::TestCanvas;

LOGFONTA logFont(const char* face, LONG height, LONG weight = FW_NORMAL) {
  LOGFONTA font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  // Copying at most LF_FACESIZE - 1 bytes into the zeroed struct keeps the face name terminated.
  std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return font;
}

// A font selected into a DC for the life of the object.
class SelectedFont {
 public:
  SelectedFont(HDC dc, const LOGFONTA& font)
      : dc_(dc), font_(CreateFontIndirectA(&font)), previous_(SelectObject(dc, font_)) {}
  ~SelectedFont() {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ previous_;
};

// The box around every pixel that is no longer the background.
struct InkBox {
  // These starting values let the first ink pixel set every edge; right stays -1 when no ink is
  // found.
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // right, bottom exclusive
  uint64_t darkness = 0;
  bool empty() const { return right < 0; }
};

InkBox inkOf(TestCanvas& canvas, int width, int height, uint32_t background) {
  InkBox box;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = canvas.at(x, y);
      if (pixel == background) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
      // Adds how far each inked pixel's low byte falls below 255; on the white backgrounds used
      // here, a black pixel adds 255.
      box.darkness += 255 - (pixel & 0xFF);
    }
  return box;
}

TEST(GdiText, CourierNewIsLiberationMonoWithWindowsCellHeights) {
  EXPECT_NE(quorlin::platform::fontFileFor(logFont("Courier New", 10)).find("LiberationMono-Regular"),
            std::string::npos);
  EXPECT_NE(quorlin::platform::fontFileFor(logFont("courier new", 10, FW_BOLD)).find("LiberationMono-Bold"),
            std::string::npos);
  TestCanvas canvas(8, 8);
  {
    SelectedFont font(canvas.dc(), logFont("Courier New", 10));  // cell height
    TEXTMETRICA metrics{};
    ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &metrics));
    EXPECT_EQ(metrics.tmHeight, 10);
    EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, 10);
    EXPECT_EQ(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // set means variable pitch
  }
  SelectedFont font(canvas.dc(), logFont("Courier New", -20));  // character height
  TEXTMETRICA metrics{};
  ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &metrics));
  EXPECT_EQ(metrics.tmAveCharWidth, 12);  // 0.6 em
  EXPECT_GT(metrics.tmHeight, 20);
  // With a negative height, the cell grows past 20 by exactly the internal leading.
  EXPECT_EQ(metrics.tmInternalLeading, metrics.tmHeight - 20);
  SIZE narrow{}, wide{};
  ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), "iiiii", 5, &narrow));
  ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), "WWWWW", 5, &wide));
  EXPECT_EQ(narrow.cx, 5 * 12);
  // Equal extents for narrow and wide letters show the face is fixed-pitch.
  EXPECT_EQ(narrow.cx, wide.cx);
  EXPECT_EQ(narrow.cy, metrics.tmHeight);
  EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc(), "x", -1, &narrow));
  EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc(), nullptr, 3, &narrow));
}

TEST(GdiText, BaselineReferencePutsTheGlyphsOnTheBaseline) {
  TestCanvas canvas(80, 50);
  SelectedFont font(canvas.dc(), logFont("Courier New", -20));
  TEXTMETRICA metrics{};
  GetTextMetricsA(canvas.dc(), &metrics);
  SetBkMode(canvas.dc(), TRANSPARENT);
  // SetTextAlign returns the previous mode, so this also checks that a fresh DC starts at TA_TOP |
  // TA_LEFT.
  EXPECT_EQ(SetTextAlign(canvas.dc(), TA_BASELINE | TA_LEFT), TA_TOP | TA_LEFT);
  ASSERT_TRUE(TextOutA(canvas.dc(), 10, 30, "HEH", 3));
  const InkBox ink = inkOf(canvas, 80, 50, 0xFFFFFF);
  ASSERT_FALSE(ink.empty());
  EXPECT_EQ(ink.bottom, 30);  // capitals stand on the baseline
  EXPECT_GE(ink.top, 30 - metrics.tmAscent);
  EXPECT_LE(ink.top, 30 - 12);  // capitals are about 0.65 em tall
  EXPECT_GE(ink.left, 10);
  // Three 12-pixel cells starting at x = 10 end at 46; the ink must also reach past 34, the end of
  // the second cell.
  EXPECT_LE(ink.right, 10 + 3 * 12);
  EXPECT_GT(ink.right, 10 + 2 * 12);
  // The stems of H are solid black near the baseline.
  int black = 0;
  // Row 27 lies three pixels above the baseline and crosses the upright strokes of the letters.
  for (int x = ink.left; x < ink.right; ++x) black += canvas.at(x, 27) == 0;
  EXPECT_GE(black, 4);
}

TEST(GdiText, AlignmentMovesTheTextByItsMetrics) {
  // Each case gives how far the ink should move from a TA_BASELINE | TA_LEFT reference drawn at
  // the same point.
  enum class Shift { Ascent, Descent, None };
  struct Case {
    UINT align;
    int dx;  // in half widths of the text
    Shift dy;
  };
  const Case cases[] = {{TA_TOP | TA_LEFT, 0, Shift::Ascent},
                        {TA_BOTTOM | TA_RIGHT, -2, Shift::Descent},
                        {TA_BASELINE | TA_CENTER, -1, Shift::None}};
  TestCanvas reference(120, 60);
  SelectedFont referenceFont(reference.dc(), logFont("Courier New", -16));
  SetTextAlign(reference.dc(), TA_BASELINE);
  TextOutA(reference.dc(), 50, 30, "Ag", 2);
  const InkBox base = inkOf(reference, 120, 60, 0xFFFFFF);
  TEXTMETRICA metrics{};
  GetTextMetricsA(reference.dc(), &metrics);
  SIZE extent{};
  GetTextExtentPoint32A(reference.dc(), "Ag", 2, &extent);
  for (const Case& c : cases) {
    TestCanvas canvas(120, 60);
    SelectedFont font(canvas.dc(), logFont("Courier New", -16));
    SetTextAlign(canvas.dc(), c.align);
    TextOutA(canvas.dc(), 50, 30, "Ag", 2);
    const InkBox ink = inkOf(canvas, 120, 60, 0xFFFFFF);
    // Top alignment puts the reference point at the cell top, so the glyphs move down by the
    // ascent; bottom alignment moves them up by the descent.
    const int dy = c.dy == Shift::Ascent    ? metrics.tmAscent
                   : c.dy == Shift::Descent ? -metrics.tmDescent
                                            : 0;
    // dx counts half extents: TA_RIGHT moves the ink left by a whole extent (-2 halves), and
    // TA_CENTER by one half.
    EXPECT_EQ(ink.left, base.left + c.dx * extent.cx / 2) << c.align;
    EXPECT_EQ(ink.top, base.top + dy) << c.align;
    // Equal darkness shows the text was only moved, not clipped or drawn differently.
    EXPECT_EQ(ink.darkness, base.darkness) << c.align;
  }
}

TEST(GdiText, OpaqueFillsTheCellTransparentKeepsTheBackgroundAndColourBlends) {
  TestCanvas canvas(60, 30, 0x00FF00);
  SelectedFont font(canvas.dc(), logFont("Courier New", 20));
  SetTextColor(canvas.dc(), RGB(255, 0, 0));
  SetBkColor(canvas.dc(), RGB(0, 0, 255));
  TextOutA(canvas.dc(), 5, 4, "Mw", 2);  // OPAQUE by default
  SIZE extent{};
  GetTextExtentPoint32A(canvas.dc(), "Mw", 2, &extent);
  int blue = 0, red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint32_t pixel = canvas.at(x, y);
      const bool inCell = x >= 5 && x < 5 + extent.cx && y >= 4 && y < 4 + extent.cy;
      // Outside the cell nothing may change; inside, opaque mode repaints every pixel, so none
      // keeps any green.
      if (!inCell) ASSERT_EQ(pixel, 0x00FF00u) << x << "," << y;
      else ASSERT_EQ(pixel & 0x00FF00, 0u) << "no trace of the old background";
      blue += pixel == 0x0000FF;
      red += pixel == 0xFF0000;
    }
  EXPECT_GT(blue, 0);
  EXPECT_GT(red, 0);

  // Repaints the background and draws again, this time without the opaque cell.
  canvas.fill(0x00FF00);
  SetBkMode(canvas.dc(), TRANSPARENT);
  TextOutA(canvas.dc(), 5, 4, "Mw", 2);
  int untouched = 0, inked = 0;
  for (int y = 4; y < 4 + extent.cy; ++y)
    for (int x = 5; x < 5 + extent.cx; ++x) {
      const uint32_t pixel = canvas.at(x, y);
      if (pixel == 0x00FF00) ++untouched;
      else if ((pixel & 0xFF) == 0) ++inked;  // a mix of red and green, never blue
    }
  EXPECT_GT(untouched, 0);
  // Every cell pixel is either still background or ink; a pixel with blue in it would mean the
  // background colour was painted.
  EXPECT_EQ(untouched + inked, extent.cx * extent.cy);
}

TEST(GdiText, BoldCarriesMoreInkThanNormal) {
  uint64_t darkness[2] = {};
  for (int bold = 0; bold < 2; ++bold) {
    TestCanvas canvas(100, 30);
    SelectedFont font(canvas.dc(), logFont("Courier New", -18, bold ? FW_BOLD : FW_NORMAL));
    TextOutA(canvas.dc(), 2, 2, "Quorlin", 7);
    darkness[bold] = inkOf(canvas, 100, 30, 0xFFFFFF).darkness;
  }
  EXPECT_GT(darkness[0], 0u);
  // Bold must carry more than a quarter again of the normal ink, e.g. 1000 for normal needs over
  // 1250.
  EXPECT_GT(darkness[1], darkness[0] * 5 / 4);
}

}  // namespace
