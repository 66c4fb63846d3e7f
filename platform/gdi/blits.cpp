// BitBlt, StretchBlt and StretchDIBits: the DC calls around stretchPixels.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "device_context.h"
#include "dib_layout.h"
#include "drawing.h"
#include "raster_ops.h"
#include "stretch.h"

using namespace quorlin::platform;

namespace {

// The brush as a pattern value; nullopt when the operation needs a pattern
// and the brush is null, so nothing is drawn.
std::optional<uint32_t> patternOf(const DeviceContext& dc, DWORD rop) {
  // Dereferences the selected brush. A null brush yields nullopt only when the raster operation
  // reads the pattern; otherwise it yields 0.
  const BrushObject& brush = *dc.state.brush.get();
  if (brush.isNull()) {
    if (ropUsesPattern(rop)) return std::nullopt;
    return 0;
  }
  // A non-null brush colour becomes the destination surface's stored pixel value, read through the
  // selected palette when it is a palette-index colour.
  return dc.physicalOf(brush.colour);
}

// Chooses how source pixels convert between DCs. A monochrome DDB source drawn onto a destination
// that is not 1 bit per pixel maps black and white to the destination's text and background
// colours. A source that is not 1 bit per pixel drawn onto a monochrome DDB records the source's
// background colour. Any other pairing keeps the default mapping.
SourceMapping mappingBetween(const DeviceContext& destination, const DeviceContext& source) {
  SourceMapping mapping;
  const bool destinationMonochrome = destination.surface().format().bitsPerPixel == 1;
  if (source.target().isMonochromeDdb() && !destinationMonochrome) {
    mapping.kind = SourceMapping::Kind::MonochromeToColour;
    // Both colours come from the destination DC's state, resolved through the destination's
    // palette.
    mapping.blackBecomes = destination.rgbOf(destination.state.textColour);
    mapping.whiteBecomes = destination.rgbOf(destination.state.backgroundColour);
  } else if (destination.target().isMonochromeDdb() &&
             source.surface().format().bitsPerPixel != 1) {
    mapping.kind = SourceMapping::Kind::ColourToMonochrome;
    // Here the background comes from the source DC and is resolved through the source's own
    // palette.
    mapping.sourceBackground = source.rgbOf(source.state.backgroundColour);
  }
  return mapping;
}

// A copy of a surface's pixels, for blits whose source and destination overlap.
class SurfaceCopy {
 public:
  // Copies each row's |stride| bytes into one packed buffer in the same y order, so a negative
  // surface stride still gives a copy with a positive stride.
  explicit SurfaceCopy(const PixelSurface& surface)
      : stride_(static_cast<size_t>(std::abs(surface.stride()))),
        bytes_(stride_ * static_cast<size_t>(surface.height())), format_(surface.format()) {
    for (int y = 0; y < surface.height(); ++y)
      std::memcpy(bytes_.data() + stride_ * static_cast<size_t>(y), surface.row(y), stride_);
  }
  // The view points into bytes_ and format_, so it must not be used after this copy is destroyed.
  PixelView view(int width, int height) const {
    return PixelView(bytes_.data(), static_cast<ptrdiff_t>(stride_), width, height, &format_);
  }

 private:
  size_t stride_;
  // Holds height × |stride| bytes; a 10-row surface with stride -40 takes 400 bytes.
  std::vector<uint8_t> bytes_;
  // Kept by value so the view's format pointer stays valid for as long as the copy exists.
  PixelFormat format_;
};

BOOL stretchBetween(DeviceContext& destination, BlitRect to, HDC sourceDc, BlitRect from,
                    DWORD rop) {
  const auto pattern = patternOf(destination, rop);
  // A null brush under a pattern operation counts as success with nothing drawn.
  if (!pattern) return TRUE;
  const PixelSurface& surface = destination.surface();
  // Operations that ignore the source only fill the destination rectangle, so the source handle is
  // never looked up and may be invalid here.
  if (!ropUsesSource(rop)) {
    const BlitGeometry geometry = normaliseGeometry(to, from);
    // fillWithRop receives the right and bottom edges; x 10 and width 5 give a right edge of 15.
    fillWithRop(surface, geometry.to.x, geometry.to.y, geometry.to.x + geometry.to.width,
                geometry.to.y + geometry.to.height, rop, *pattern);
    return TRUE;
  }
  auto source = findDeviceContext(sourceDc);
  if (!source) return failWith(ERROR_INVALID_HANDLE, FALSE);
  BlitSettings settings;
  settings.rop = rop;
  settings.pattern = *pattern;
  // Only HALFTONE turns averaging on; any other stretch mode leaves it off.
  settings.averaging = destination.state.stretchMode == HALFTONE;
  settings.mapping = mappingBetween(destination, *source);
  const BlitGeometry geometry = normaliseGeometry(to, from);
  const PixelSurface& sourceSurface = source->surface();
  // When both DCs draw on the same bitmap, the source is read from a snapshot, so pixels written
  // early in the stretch are not read back as source later on.
  if (&source->target() == &destination.target()) {
    const SurfaceCopy copy(sourceSurface);
    stretchPixels(surface, copy.view(sourceSurface.width(), sourceSurface.height()), geometry,
                  settings);
  } else {
    stretchPixels(surface, sourceSurface.view(), geometry, settings);
  }
  return TRUE;
}

int stretchDib(HDC dc, BlitRect to, BlitRect from, const void* bits, size_t bitsBytes,
               const BITMAPINFO* info, size_t infoBytes, UINT usage, DWORD rop) {
  return withDC<int>(dc, 0, [&](DeviceContext& context) -> int {
    const auto layout = readDibLayout(info, infoBytes);
    // A header that readDibLayout rejects, or any usage other than DIB_RGB_COLORS, fails with
    // ERROR_INVALID_PARAMETER.
    if (!layout || usage != DIB_RGB_COLORS) return failWith(ERROR_INVALID_PARAMETER, 0);
    // The pixel buffer must hold at least the image size that the layout computes.
    if (!bits || bitsBytes < layout->imageBytes) return failWith(ERROR_INVALID_PARAMETER, 0);
    const auto pattern = patternOf(context, rop);
    BlitGeometry geometry = normaliseGeometry(to, from);
    // For a bottom-up DIB with height 100, a source y of 10 and height of 20 becomes rows 70 to
    // 89.
    if (!layout->topDown)  // the source rectangle counts rows from the bottom
      geometry.from.y = layout->height - geometry.from.y - geometry.from.height;
    // With no pattern (a null brush under a pattern operation), drawing is skipped but the line
    // count is still returned; no colour mapping is set on this path.
    if (pattern) {
      BlitSettings settings;
      settings.rop = rop;
      settings.pattern = *pattern;
      settings.averaging = context.state.stretchMode == HALFTONE;
      stretchPixels(context.surface(), layout->view(static_cast<const uint8_t*>(bits)), geometry,
                    settings);
    }
    // Returns the height of the normalised source rectangle as the line count.
    return static_cast<int>(geometry.from.height);
  });
}

}  // namespace

extern "C" {

// The source rectangle passes through unchanged; stretchBetween normalises both rectangles.
BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                       int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  return withDC<BOOL>(dest, FALSE, [&](DeviceContext& context) {
    return stretchBetween(context, {x, y, width, height}, source,
                          {sourceX, sourceY, sourceWidth, sourceHeight}, rop);
  });
}

// The source rectangle reuses the destination's width and height, so the geometry is one to one.
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
  return withDC<BOOL>(dest, FALSE, [&](DeviceContext& context) {
    return stretchBetween(context, {x, y, width, height}, source,
                          {sourceX, sourceY, width, height}, rop);
  });
}

int WINAPI StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop) {
  // Passes LENGTH_FROM_HEADER for both byte counts, while QuorlinStretchDIBits takes them from its
  // caller.
  return stretchDib(dc, {x, y, width, height}, {sourceX, sourceY, sourceWidth, sourceHeight},
                    bits, LENGTH_FROM_HEADER, info, LENGTH_FROM_HEADER, usage, rop);
}

int WINAPI QuorlinStretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX,
                                int sourceY, int sourceWidth, int sourceHeight, const void* bits,
                                SIZE_T bitsBytes, const BITMAPINFO* info, SIZE_T infoBytes,
                                UINT usage, DWORD rop) {
  // Caller-supplied byte counts reach readDibLayout and the imageBytes check in stretchDib.
  return stretchDib(dc, {x, y, width, height}, {sourceX, sourceY, sourceWidth, sourceHeight},
                    bits, bitsBytes, info, infoBytes, usage, rop);
}

}  // extern "C"
