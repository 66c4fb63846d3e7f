// The drawing calls: rectangles, lines and single pixels through the DC's
// pen, brush and mix mode.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "device_context.h"
#include "drawing.h"
#include "raster_ops.h"

using namespace quorlin::platform;

namespace {

// Cosmetic pen patterns: alternating on and off lengths in pixels.
constexpr std::array<uint8_t, 2> DASH = {18, 6};
constexpr std::array<uint8_t, 2> DOT = {3, 3};
constexpr std::array<uint8_t, 4> DASH_DOT = {9, 6, 3, 6};
constexpr std::array<uint8_t, 6> DASH_DOT_DOT = {9, 3, 3, 3, 3, 3};

// Every other style, PS_SOLID among them, gives an empty span, which draws solid. The spans point
// at namespace-scope arrays, so they outlive every stroke.
std::span<const uint8_t> patternOf(int style) {
  switch (style) {
    case PS_DASH: return DASH;
    case PS_DOT: return DOT;
    case PS_DASHDOT: return DASH_DOT;
    case PS_DASHDOTDOT: return DASH_DOT_DOT;
    default: return {};
  }
}

// Pen and background colours are turned into physical values once per call. Gaps get the
// background colour only for a dashed pen on an OPAQUE background; otherwise they are left
// untouched.
LineStroke strokeOf(const DeviceContext& dc) {
  const PenObject& pen = *dc.state.pen.get();
  LineStroke stroke;
  stroke.penValue = dc.physicalOf(pen.colour);
  stroke.pattern = patternOf(pen.style);
  if (!stroke.pattern.empty() && dc.state.backgroundMode == OPAQUE)
    stroke.gapValue = dc.physicalOf(dc.state.backgroundColour);
  stroke.mixMode = dc.state.mixMode;
  stroke.width = pen.width;
  return stroke;
}

bool penDraws(const DeviceContext& dc) { return dc.state.pen->style != PS_NULL; }

// The outline of [left, right) x [top, bottom), each pixel drawn once.
void drawOutline(const DeviceContext& dc, int64_t left, int64_t top, int64_t right,
                 int64_t bottom) {
  const PixelSurface& surface = dc.surface();
  const LineStroke stroke = strokeOf(dc);
  // A one-pixel-wide or one-pixel-tall rectangle is a single line over its whole span; four sides
  // there would draw its pixels twice.
  if (right - left == 1 || bottom - top == 1) {
    const bool column = right - left == 1;
    drawLine(surface, left, top, column ? left : right, column ? bottom : top, stroke);
    return;
  }
  // Each side stops one short of the next corner, since drawLine excludes its end. Each corner is
  // therefore drawn by exactly one side, so a mix such as R2_XORPEN does not undo itself there.
  const int64_t r = right - 1, b = bottom - 1;
  drawLine(surface, left, top, r, top, stroke);
  drawLine(surface, r, top, r, b, stroke);
  drawLine(surface, r, b, left, b, stroke);
  drawLine(surface, left, b, left, top, stroke);
}

}  // namespace

extern "C" {

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) -> int {
    auto object = findGdiObject<BrushObject>(brush);
    if (!rect || !object) return failWith(ERROR_INVALID_PARAMETER, 0);
    // A null brush succeeds without drawing.
    if (object->isNull()) return 1;
    // FillRect always copies the brush colour, whatever the DC's mix mode.
    fillArea(context.surface(), rect->left, rect->top, rect->right, rect->bottom,
             context.physicalOf(object->colour), R2_COPYPEN);
    return 1;
  });
}

BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) -> BOOL {
    // Corners may come in either order; 64 bits so the later decrements and insets cannot
    // overflow.
    int64_t l = std::min(left, right), r = std::max(left, right);
    int64_t t = std::min(top, bottom), b = std::max(top, bottom);
    const bool outlined = penDraws(context);
    if (!outlined) {
      --r;  // a null pen leaves the area one pixel smaller, as in Win32
      --b;
    }
    // Empty after normalising: nothing is drawn, but the call still succeeds.
    if (r <= l || b <= t) return TRUE;
    const BrushObject& brush = *context.state.brush.get();
    if (!brush.isNull()) {
      // With an outline, the fill stays inside it: Rectangle(0, 0, 4, 3) fills [1, 3) x [1, 2) and
      // outlines [0, 4) x [0, 3). With a null pen it fills [0, 3) x [0, 2).
      const int64_t inset = outlined ? 1 : 0;
      fillArea(context.surface(), l + inset, t + inset, r - inset, b - inset,
               context.physicalOf(brush.colour), context.state.mixMode);
    }
    if (outlined) drawOutline(context, l, t, r, b);
    return TRUE;
  });
}

BOOL WINAPI LineTo(HDC dc, int x, int y) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) {
    // The current position moves to (x, y) even when the pen is null.
    const POINT from = std::exchange(context.state.position, POINT{x, y});
    if (penDraws(context))
      drawLine(context.surface(), from.x, from.y, x, y, strokeOf(context));
    return TRUE;
  });
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF colour) {
  return withDC<COLORREF>(dc, CLR_INVALID, [&](DeviceContext& context) -> COLORREF {
    const PixelSurface& surface = context.surface();
    if (!surface.contains(x, y)) return CLR_INVALID;
    const uint32_t value = context.physicalOf(colour);
    surface.setPhysical(x, y, value);
    // Returns the colour actually stored, read back from the physical value, which can differ from
    // the one asked for when the format has fewer colours.
    return colorrefFromRgb(surface.format().rgbFromPhysical(value));
  });
}

COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  return withDC<COLORREF>(dc, CLR_INVALID, [&](DeviceContext& context) -> COLORREF {
    const PixelSurface& surface = context.surface();
    if (!surface.contains(x, y)) return CLR_INVALID;
    return colorrefFromRgb(surface.rgb(x, y));
  });
}

BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  return withDC<BOOL>(dc, FALSE, [&](DeviceContext& context) -> BOOL {
    // PatBlt has no source DC, so a raster operation that reads one is rejected.
    if (ropUsesSource(rop)) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    const BrushObject& brush = *context.state.brush.get();
    // A pattern-reading operation with a null brush succeeds without drawing.
    if (ropUsesPattern(rop) && brush.isNull()) return TRUE;
    // Negative sizes extend left or up: x 10 with width -4 covers [6, 10). Widened so x + width
    // cannot overflow int.
    const int64_t x0 = std::min<int64_t>(x, int64_t{x} + width);
    const int64_t y0 = std::min<int64_t>(y, int64_t{y} + height);
    const uint32_t pattern = brush.isNull() ? 0 : context.physicalOf(brush.colour);
    fillWithRop(context.surface(), x0, y0, x0 + std::abs(int64_t{width}),
                y0 + std::abs(int64_t{height}), rop, pattern);
    return TRUE;
  });
}

}  // extern "C"
