/*
 * Tests the view arithmetic on its own, without a window or engine: each case builds a ViewState
 * with pageOf, makes one call and checks the fields or the result. It covers setZoom's codes and
 * limits, how the origin is kept on the page, the first zoom of a new document, zoom to a dragged
 * rectangle, panning, and the scroll-bar steps and layout.
 */
#include "quorlin/control/view_geometry.h"

#include <gtest/gtest.h>

#include "quorlin/platform/user.h"

namespace {

using namespace quorlin;

// Only page size, zoom and kind are set; every other field keeps ViewState's defaults.
ViewState pageOf(uint32_t w, uint32_t h, double zoom = 1.0, uint16_t kind = KIND_MONO_RASTER) {
  ViewState v;
  v.pageWidth = w;
  v.pageHeight = h;
  v.zoom = zoom;
  v.kind = kind;
  return v;
}

TEST(ViewGeometry, ZoomCodesAndLimits) {
  const ViewRect area{0, 0, 400, 400};
  struct Case {
    const char* what;
    ViewState view;
    int code;
    double zoom;
  };
  // Zoom in multiplies by 1.5 and stops at 16 (12 x 1.5 = 18); fit all takes the smaller of 400 /
  // 2000 and 400 / 1000, 0.2; a 64000-unit drawing zoomed in is held to 32000 / 64000 = 0.5, yet
  // may go out below the raster floor of 0.01.
  const Case cases[] = {
      {"in from 12 stops at 16", pageOf(2000, 1000, 12.0), ZOOM_IN, 16.0},
      {"out at 0.01 stays", pageOf(2000, 1000, 0.01), ZOOM_OUT, 0.01},
      {"in", pageOf(2000, 1000, 1.0), ZOOM_IN, 1.5},
      {"fit all", pageOf(2000, 1000, 3.0), ZOOM_FIT_ALL, 0.2},
      {"fit width", pageOf(800, 5000, 1.0), ZOOM_FIT_WIDTH, 0.5},
      {"one to one", pageOf(800, 5000, 0.3), ZOOM_ONE_TO_ONE, 1.0},
      {"unknown code keeps the scale", pageOf(800, 5000, 0.3), 999, 0.3},
      {"a drawing stays within 32000 pixels", pageOf(64000, 100, 1.0, KIND_DRAWING), ZOOM_IN, 0.5},
      {"a drawing may go below 0.01", pageOf(64000, 100, 0.001, KIND_DRAWING), ZOOM_OUT, 0.001 * 0.6666666666666666},
  };
  for (const Case& c : cases) {
    ViewState v = c.view;
    setZoom(v, c.code, area);
    EXPECT_DOUBLE_EQ(v.zoom, c.zoom) << c.what;
  }
}

TEST(ViewGeometry, OriginIsKeptInsideThePage) {
  ViewState v = pageOf(2000, 1000, 1.0);
  v.originX = 5000;
  v.originY = 300;
  // At 0.2 the 2000 x 1000 page is 400 x 200 pixels and fits, so both origin coordinates return to
  // 0.
  setZoom(v, ZOOM_FIT_ALL, {0, 0, 400, 400});
  EXPECT_EQ(v.originX, 0);
  EXPECT_EQ(v.originY, 0);

  v = pageOf(2000, 1000, 1.0);
  v.originX = 5000;
  v.originY = -20;
  // At 1:1 the largest origin is 2000 - 400 = 1600; the negative Y is raised to 0.
  setZoom(v, ZOOM_ONE_TO_ONE, {0, 0, 400, 400});
  EXPECT_EQ(v.originX, 1600);  // the page's right end in view
  EXPECT_EQ(v.originY, 0);

  // An origin set past the page (ZoomLeft 10000) draws from the page's right end.
  v = pageOf(500, 3000, 1.0);
  v.originX = 10000;
  // 500 - 400 = 100 is the last column from which the 400-pixel window is still filled.
  const SourcePoint at = sourcePointFor(v, 400, 400);
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 0);
}

TEST(ViewGeometry, FirstZoomOfANewDocument) {
  const ViewRect area{0, 0, 400, 300};
  EXPECT_EQ(firstZoomCode(true, true, pageOf(10, 10), area), ZOOM_INITIAL_VIEW);
  EXPECT_EQ(firstZoomCode(false, true, pageOf(10, 10), area), ZOOM_FIT_WIDTH);
  // 399 x 299 fits inside 400 x 300 and is shown at 1:1; a width equal to the window's, 400,
  // already takes fit all.
  EXPECT_EQ(firstZoomCode(false, false, pageOf(399, 299), area), ZOOM_ONE_TO_ONE);
  EXPECT_EQ(firstZoomCode(false, false, pageOf(400, 200), area), ZOOM_FIT_ALL);
}

TEST(ViewGeometry, ZoomWindowAndPan) {
  const ViewRect area{0, 0, 400, 400};
  ViewState v = pageOf(4000, 4000, 0.1);
  // The corners span 201 x 101 pixels, both edges counted; at 0.1 the 201 pixels are 2010 page
  // units, and the new origin is the left-top corner, 100 / 0.1 = 1000.
  ASSERT_TRUE(zoomToRectangle(v, {300, 200, 100, 100}, area));  // dragged up and left
  EXPECT_DOUBLE_EQ(v.zoom, 400.0 / 2010.0);
  EXPECT_EQ(v.originX, 1000);
  EXPECT_EQ(v.originY, 1000);

  ViewState one = pageOf(4000, 4000, 1.0);
  // One pixel at zoom 1 would ask for 400 / 1 = 400, so the rectangle is refused and the zoom
  // kept.
  EXPECT_FALSE(zoomToRectangle(one, {50, 50, 50, 50}, area));  // a click: more than eightfold
  EXPECT_EQ(one.zoom, 1.0);
  ViewState small = pageOf(40000, 40000, 0.01);
  // One pixel at 0.01 is 100 page units, giving 400 / 100 = 4.
  EXPECT_TRUE(zoomToRectangle(small, {50, 50, 50, 50}, area));  // a click zooms in at small scales
  EXPECT_DOUBLE_EQ(small.zoom, 4.0);

  ViewState pan = pageOf(4000, 4000, 0.5);
  // The pointer moved -60 and +60 pixels, 120 page units at 0.5; the origin moves the opposite way
  // and is not clamped, so Y goes below 0.
  panByDrag(pan, 100, 100, 40, 160);  // dragged left and down
  EXPECT_EQ(pan.originX, 120);
  EXPECT_EQ(pan.originY, -120);
}


TEST(ViewGeometry, ScrollSteps) {
  // A page scaled to 3000 pixels in a 400-pixel window: a line is 30, a page 300.
  struct Case {
    const char* what;
    int code;
    int32_t thumb;
    int32_t current;
    std::optional<int32_t> position;
  };
  // Page on from 2500 would reach 2800 but stops at 2600; an empty result means no scroll is made.
  const Case cases[] = {
      {"line on", SB_LINERIGHT, 0, 1000, 1030},
      {"line back", SB_LINELEFT, 0, 1000, 970},
      {"page on", SB_PAGERIGHT, 0, 1000, 1300},
      {"page back", SB_PAGELEFT, 0, 1000, 700},
      {"the right edge code moves a line", SB_RIGHT, 0, 1000, 1030},
      {"the left edge code moves a line", SB_LEFT, 0, 1000, 970},
      {"kept at 0", SB_PAGELEFT, 0, 100, 0},
      {"kept at full - window", SB_PAGERIGHT, 0, 2500, 2600},
      {"thumb released elsewhere", SB_THUMBPOSITION, 1234, 1000, 1234},
      {"thumb released where last set", SB_THUMBPOSITION, 500, 1000, std::nullopt},
      {"thumb tracking", SB_THUMBTRACK, 1234, 1000, std::nullopt},
      {"end of scrolling keeps the position", SB_ENDSCROLL, 0, 1000, 1000},
  };
  // Each case also passes the thumb's last set position 500, the full 3000 and the window 400; in
  // the narrow-page call after the loop a line is 3, as 30 is for 3000.
  for (const Case& c : cases)
    EXPECT_EQ(scrolledPosition({c.code, c.thumb, c.current, 500, 3000, 400}), c.position) << c.what;
  // A page narrower than the window is only kept from going below 0.
  EXPECT_EQ(scrolledPosition({SB_LINERIGHT, 0, 0, -1, 300, 400}), 3);

  ViewState v = pageOf(2000, 1000, 1.5);
  v.originX = 100;
  v.originY = 20.9;
  // At 1.5 the page is 3000 x 1500 pixels: the ends are 3000 - 400 = 2600 and 1500 - 1600 = -100;
  // positions are origins times zoom, 150 and 20.9 x 1.5 = 31.35 kept as 31.
  const ScrollBarLayout bars = scrollBarLayout(v, 400, 1600);
  EXPECT_EQ(bars.horizontalEnd, 2600);
  EXPECT_EQ(bars.verticalEnd, -100) << "no room";
  EXPECT_EQ(bars.horizontalPosition, 150);
  EXPECT_EQ(bars.verticalPosition, 31);
}

}  // namespace
