/*
 * Tests rendering of run images, the bilevel page format, through renderView. Helpers build a run
 * image from rows of '#' and '.', wrap it in a PageView for a bilevel page and render it into a
 * PixelBuffer. The canvas is then read back as rows of '#', '.' and '+', the last for any other
 * colour. Cases cover the three raster modes at reduced scales, grey shading, quarter turns,
 * source offsets, clipping to the declared page size and refusal of bad input. Each test frees its
 * image with freeRunImage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorlin/filters/run_image.h"
#include "render/page_renderer.h"
#include "render/run_image_renderer.h"

namespace {

using namespace quorlin;
using namespace quorlin::engine::render;

// Colours are compared as plain 0xRRGGBB values. Output buffers start at 0, which equals BLACK, so
// any white in a result was painted by the renderer.
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t WHITE = 0xFFFFFF;

// A run image from rows of '#' (black) and '.' (white).
HGLOBAL runImageOf(const std::vector<std::string>& rows) {
  // Width comes from the first row; an empty list gives a 0 × 0 image.
  const auto width = static_cast<int32_t>(rows.empty() ? 0 : rows[0].size());
  RunImageWriter writer(width, static_cast<int32_t>(rows.size()), block_rules::bmp, true);
  for (const std::string& row : rows) {
    std::vector<RunPair> runs;
    for (size_t x = 0; x < row.size();) {
      if (row[x] != '#') {
        ++x;
        continue;
      }
      const size_t start = x;
      while (x < row.size() && row[x] == '#') ++x;
      // Each run of '#' becomes a pair with its end column, one past the last black pixel, first
      // and its start second: "..##." gives {4, 2}. A row without '#' appends an empty list.
      runs.push_back({static_cast<int16_t>(x), static_cast<int16_t>(start)});
    }
    writer.appendLine(runs);
  }
  return writer.finish();
}

std::vector<std::string> picture(const Canvas& canvas) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < canvas.height; ++y) {
    std::string row;
    for (int32_t x = 0; x < canvas.width; ++x) {
      const uint32_t p = canvas.row(y)[x];
      // '+' marks any pixel that is neither pure black nor pure white, such as a grey shade.
      row += p == BLACK ? '#' : p == WHITE ? '.' : '+';
    }
    rows.push_back(row);
  }
  return rows;
}

PageView viewOf(HGLOBAL image, int32_t w, int32_t h, double scale, RasterMode mode) {
  PageView view;
  view.kind = KIND_MONO_RASTER;
  view.page.image = image;
  view.page.width = w;
  view.page.height = h;
  view.scaleX = view.scaleY = scale;
  view.foreground = BLACK;
  view.background = WHITE;
  view.mode = mode;
  return view;
}

TEST(RunImageRender, CheckerboardAtHalfIsMidGreyWhenScaledToGray) {
  std::vector<std::string> rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) row += (x + y) % 2 ? '#' : '.';
    rows.push_back(row);
  }
  const HGLOBAL image = runImageOf(rows);
  // At 0.5 each output pixel covers a 2 × 2 box holding two black and two white pixels, so
  // ScaleToGray gives half grey, 0x808080.
  PixelBuffer out(4, 4, 0);
  ASSERT_TRUE(renderView(viewOf(image, 8, 8, 0.5, RasterMode::ScaleToGray), out.canvas()).ok());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.canvas().row(y)[x], 0x808080u) << x << "," << y;
  freeRunImage(image);
}

TEST(RunImageRender, ModesAtReducedScales) {
  // A lone black pixel at (5, 5) of a 24 × 24 page.
  std::vector<std::string> rows(24, std::string(24, '.'));
  rows[5][5] = '#';
  const HGLOBAL image = runImageOf(rows);
  struct Case {
    double scale;
    RasterMode mode;
    int black;  // black pixels expected in the output
    int grey;
  };
  // At 1/8 the pixel falls in the first 8 × 8 box. PreserveBlack keeps it black, and ScaleToGray
  // shades that one output pixel with a 1/64 share of black, which is neither black nor white.
  const Case cases[] = {
      {1.0 / 8, RasterMode::PreserveBlack, 1, 0},
      {1.0 / 8, RasterMode::Normal, 0, 0},  // the sample at each box's centre misses it
      {1.0 / 8, RasterMode::ScaleToGray, 0, 1},
      {1.0 / 3, RasterMode::PreserveBlack, 1, 0},
      {1.0 / 2, RasterMode::PreserveBlack, 1, 0},
  };
  for (const Case& c : cases) {
    // The side truncates 24 × scale: 3 at 1/8, 8 at 1/3 and 12 at 1/2.
    const auto side = static_cast<int32_t>(24 * c.scale);
    PixelBuffer out(side, side, 0);
    ASSERT_TRUE(renderView(viewOf(image, 24, 24, c.scale, c.mode), out.canvas()).ok());
    int black = 0, grey = 0;
    for (const std::string& row : picture(out.canvas()))
      for (char p : row) black += p == '#', grey += p == '+';
    EXPECT_EQ(black, c.black) << c.scale;
    EXPECT_EQ(grey, c.grey) << c.scale;
  }
  freeRunImage(image);
}

TEST(RunImageRender, ReducedViewsShadeByTheShareOfBlackUnderEachPixel) {
  // A band over columns 4 to 7 of a 16-wide page, seen from column 2 at 1/4:
  // canvas column 0 holds page columns 2-5 (half black), column 1 holds 6-9
  // (half black), column 2 holds 10-13 (white), column 3 the page's last two.
  const HGLOBAL image = runImageOf(std::vector<std::string>(8, "....####........"));
  PageView view = viewOf(image, 16, 8, 0.25, RasterMode::ScaleToGray);
  view.sourceX = 2;
  PixelBuffer out(4, 2, 0);
  ASSERT_TRUE(renderView(view, out.canvas()).ok());
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(out.canvas().row(y)[0], 0x808080u);
    EXPECT_EQ(out.canvas().row(y)[1], 0x808080u);
    EXPECT_EQ(out.canvas().row(y)[2], WHITE);
    EXPECT_EQ(out.canvas().row(y)[3], WHITE);
  }
  freeRunImage(image);
}

TEST(RunImageRender, QuarterTurnsAndSourcePoint) {
  const HGLOBAL image = runImageOf({"##..", "#...", "...."});  // 4 wide, 3 high
  struct Case {
    int turns;
    std::vector<std::string> expected;
  };
  // Turns are clockwise: one turn moves the page's top-left corner to the top right.
  const Case cases[] = {
      {0, {"##..", "#...", "...."}},
      {1, {".##", "..#", "...", "..."}},
      {2, {"....", "...#", "..##"}},
      {3, {"...", "...", "#..", "##."}},
  };
  for (const Case& c : cases) {
    PageView view = viewOf(image, 4, 3, 1.0, RasterMode::Normal);
    view.turns = c.turns;
    // Odd turns swap the output's width and height.
    const bool sideways = c.turns % 2;
    PixelBuffer out(sideways ? 3 : 4, sideways ? 4 : 3, 0);
    ASSERT_TRUE(renderView(view, out.canvas()).ok());
    EXPECT_EQ(picture(out.canvas()), c.expected) << c.turns;
  }
  // A source point moves the page: (1, 1) shows from the second column and line.
  PageView view = viewOf(image, 4, 3, 1.0, RasterMode::Normal);
  view.sourceX = 1;
  view.sourceY = 0;
  PixelBuffer out(4, 2, 0);
  ASSERT_TRUE(renderView(view, out.canvas()).ok());
  // The fourth canvas column lies past the page's width from sourceX 1 and shows white.
  EXPECT_EQ(picture(out.canvas()), (std::vector<std::string>{"#...", "...."}));
  freeRunImage(image);
}

TEST(RunImageRender, NothingBeyondThePageSizeIsDrawn) {
  // Records reach beyond a 3 × 2 page, as a tiled writer's last tile does.
  const HGLOBAL image = runImageOf({"######", "######", "######"});
  PixelBuffer out(6, 3, 0);
  ASSERT_TRUE(renderView(viewOf(image, 3, 2, 1.0, RasterMode::Normal), out.canvas()).ok());
  EXPECT_EQ(picture(out.canvas()), (std::vector<std::string>{"###...", "###...", "......"}));
  freeRunImage(image);
}

TEST(RunImageRender, AngleRulesAndBadInput) {
  // quarterTurns reduces multiples of 90 modulo 360 into 0 to 3, negative angles included; 45
  // gives no turn count.
  EXPECT_EQ(quarterTurns(0), 0);
  EXPECT_EQ(quarterTurns(270), 3);
  EXPECT_EQ(quarterTurns(-90), 3);
  EXPECT_EQ(quarterTurns(450), 1);
  EXPECT_FALSE(quarterTurns(45));
  // A zeroed block is no run image, so rendering it must fail rather than draw.
  const HGLOBAL notAnImage = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
  PixelBuffer out(2, 2, 0);
  EXPECT_FALSE(renderView(viewOf(notAnImage, 2, 2, 1.0, RasterMode::Normal), out.canvas()).ok());
  GlobalFree(notAnImage);
}

}  // namespace
