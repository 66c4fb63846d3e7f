/*
 * Rasterises clipped rectangle fills and lines onto a PixelSurface, taking 64-bit coordinates that
 * may lie far outside it. A line is walked one step per pixel along its longer axis, with the
 * minor coordinate taken from a rounded exact ratio. Clipping first works out the steps whose
 * major coordinate lands on the surface, then narrows them by binary search on the minor axis, so
 * no off-surface step is visited. Mix-mode writes go through mixPixel, which applies the R2_ mode
 * and masks the result to the format's physical bits.
 */
#include "drawing.h"

#include <algorithm>
#include <numeric>

#include "raster_ops.h"

namespace quorlin::platform {

namespace {

// 128 bits so that 2 * step * minorLength cannot overflow for 64-bit lengths.
__extension__ using Wide = __int128;

void mixPixel(const PixelSurface& surface, int x, int y, uint32_t value, int mixMode) {
  // A plain copy needs no read of the old pixel.
  if (mixMode == R2_COPYPEN) {
    surface.setPhysical(x, y, value);
    return;
  }
  const uint32_t mixed = applyMix(mixMode, value, surface.physical(x, y));
  // Masked so a mix that inverts or ORs bits cannot set any outside physicalMask().
  surface.setPhysical(x, y, mixed & surface.format().physicalMask());
}

// The pixels of a line, stepping one pixel along its major axis per step:
// step i sits at major0 + majorSign * i on the major axis and at
// minor0 + minorSign * offset(i) on the minor one, offset(i) being
// i * minorLength / majorLength rounded to nearest.
struct LineSteps {
  int64_t major0, minor0;
  int majorSign, minorSign;
  int64_t majorLength, minorLength;

  int64_t offset(int64_t step) const {
    // Equals floor(step * minorLength / majorLength + 1/2): with majorLength 4 and minorLength 1,
    // step 1 gives 6 / 8 = 0 and step 2 gives 8 / 8 = 1.
    return static_cast<int64_t>((Wide{2} * step * minorLength + majorLength) / (Wide{2} * majorLength));
  }
  int64_t minorAt(int64_t step) const { return minor0 + minorSign * offset(step); }
  int64_t majorAt(int64_t step) const { return major0 + majorSign * step; }
};

struct StepRange {
  int64_t first, last;  // inclusive; empty when first > last
};

// The steps whose major coordinate lies in [0, limit).
StepRange majorRange(const LineSteps& line, int64_t limit, StepRange within) {
  int64_t first, last;
  if (line.majorSign > 0) {
    // Rising: major0 + s lies in [0, limit) exactly when s is in [-major0, limit - 1 - major0];
    // the falling case mirrors this.
    first = -line.major0;
    last = limit - 1 - line.major0;
  } else {
    first = line.major0 - (limit - 1);
    last = line.major0;
  }
  return {std::max(first, within.first), std::min(last, within.last)};
}

// The steps whose minor coordinate lies in [0, limit); offset() never decreases.
StepRange minorRange(const LineSteps& line, int64_t limit, StepRange within) {
  // The allowed offsets: minor0 + offset must lie in [0, limit) on a rising minor axis, and minor0
  // - offset on a falling one.
  const int64_t low = line.minorSign > 0 ? -line.minor0 : line.minor0 - (limit - 1);
  const int64_t high = line.minorSign > 0 ? limit - 1 - line.minor0 : line.minor0;
  auto firstAtLeast = [&](int64_t bound) {  // first step with offset >= bound
    // Searches [within.first, within.last + 1]. It returns within.last + 1 when no step reaches
    // the bound, which leaves the range empty.
    int64_t lo = within.first, hi = within.last + 1;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (line.offset(mid) >= bound) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  // The last step within high is the one just before the first step that exceeds it.
  return {firstAtLeast(low), firstAtLeast(high + 1) - 1};
}

bool patternIsOn(std::span<const uint8_t> pattern, int period, int64_t step) {
  // Steps count from the line's start, so a clipped line keeps its dash phase. Even segments are
  // on: with DOT {3, 3}, step 7 is position 1 and on, while step 4 is position 4, past the first
  // 3, and off.
  int64_t position = step % period;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (position < pattern[i]) return i % 2 == 0;
    position -= pattern[i];
  }
  return true;
}

void drawSteps(const PixelSurface& surface, const LineSteps& line, bool xMajor, int64_t steps,
               const LineStroke& stroke) {
  const int64_t majorLimit = xMajor ? surface.width() : surface.height();
  const int64_t minorLimit = xMajor ? surface.height() : surface.width();
  // Steps 0 to steps - 1: step steps is the end point, which is never drawn.
  StepRange range = majorRange(line, majorLimit, {0, steps - 1});
  if (range.first > range.last) return;
  range = minorRange(line, minorLimit, range);
  // A period of 0 means no pattern, so every step gets the pen value.
  const int period = std::accumulate(stroke.pattern.begin(), stroke.pattern.end(), 0);
  for (int64_t step = range.first; step <= range.last; ++step) {
    uint32_t value = stroke.penValue;
    if (period > 0 && !patternIsOn(stroke.pattern, period, step)) {
      // Without a gap colour, a gap leaves the pixel untouched.
      if (!stroke.gapValue) continue;
      value = *stroke.gapValue;
    }
    const auto major = static_cast<int>(line.majorAt(step));
    const auto minor = static_cast<int>(line.minorAt(step));
    if (xMajor) mixPixel(surface, major, minor, value, stroke.mixMode);
    else mixPixel(surface, minor, major, value, stroke.mixMode);
  }
}

}  // namespace

void fillArea(const PixelSurface& surface, int64_t left, int64_t top, int64_t right,
              int64_t bottom, uint32_t value, int mixMode) {
  // Clamped before the emptiness test, so a rectangle wholly off the surface collapses to zero
  // width or height and returns.
  const int x0 = static_cast<int>(std::clamp<int64_t>(left, 0, surface.width()));
  const int x1 = static_cast<int>(std::clamp<int64_t>(right, 0, surface.width()));
  const int y0 = static_cast<int>(std::clamp<int64_t>(top, 0, surface.height()));
  const int y1 = static_cast<int>(std::clamp<int64_t>(bottom, 0, surface.height()));
  if (x0 >= x1 || y0 >= y1 || mixMode == R2_NOP) return;
  for (int y = y0; y < y1; ++y) {
    // Fast path: a plain copy onto a 32-bit RGB surface fills the row directly.
    if (mixMode == R2_COPYPEN && surface.isRgb32()) {
      std::fill(surface.row32(y) + x0, surface.row32(y) + x1, value);
      continue;
    }
    for (int x = x0; x < x1; ++x) mixPixel(surface, x, y, value, mixMode);
  }
}

void fillWithRop(const PixelSurface& surface, int64_t left, int64_t top, int64_t right,
                 int64_t bottom, DWORD rop, uint32_t pattern) {
  const int x0 = static_cast<int>(std::clamp<int64_t>(left, 0, surface.width()));
  const int x1 = static_cast<int>(std::clamp<int64_t>(right, 0, surface.width()));
  const int y0 = static_cast<int>(std::clamp<int64_t>(top, 0, surface.height()));
  const int y1 = static_cast<int>(std::clamp<int64_t>(bottom, 0, surface.height()));
  const uint32_t mask = surface.format().physicalMask();
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      surface.setPhysical(x, y, applyRop(ropTable(rop), pattern, 0, surface.physical(x, y)) & mask);
}

void drawLine(const PixelSurface& surface, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              const LineStroke& stroke) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t lengthX = dx < 0 ? -dx : dx, lengthY = dy < 0 ? -dy : dy;
  // One step per pixel of the longer axis; a zero-length line draws nothing.
  const int64_t steps = std::max(lengthX, lengthY);
  if (steps == 0) return;
  const bool xMajor = lengthX >= lengthY;
  LineSteps line{xMajor ? x0 : y0,
                 xMajor ? y0 : x0,
                 (xMajor ? dx : dy) < 0 ? -1 : 1,
                 (xMajor ? dy : dx) < 0 ? -1 : 1,
                 steps,
                 xMajor ? lengthY : lengthX};
  // A wide pen is the same line repeated across the minor axis.
  LineStroke solid = stroke;
  // Wide pens drop the dash pattern and draw solid.
  if (stroke.width > 1) solid.pattern = {};
  // Centres the copies: width 3 gives offsets -1, 0 and 1, and width 4 gives -1 to 2, the extra
  // copy on the positive side.
  const int64_t firstOffset = -(stroke.width - 1) / 2;
  for (int64_t offset = firstOffset; offset < firstOffset + stroke.width; ++offset) {
    LineSteps shifted = line;
    shifted.minor0 += offset;
    drawSteps(surface, shifted, xMajor, steps, solid);
  }
}

}  // namespace quorlin::platform
