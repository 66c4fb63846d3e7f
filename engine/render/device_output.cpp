// RenderPage: the view drawn off-screen at the destination's size, then
// copied into the caller's device context at the destination rectangle.
#include "quorlin/platform/surface_dc.h"
#include "quorlin/filters/dib_header.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/surface_dc.h"
#include "render.h"

namespace quorlin::engine::render {

int32_t renderPage(Engine& engine, const RenderParams& params, DocumentRecord& record) {
  // The destination RECT arrives as a pointer handle. With no rectangle or no device context, as
  // for a quick view whose context is 0, nothing is drawn and 0 is returned.
  const auto* destination = static_cast<const RECT*>(QuorlinResolvePointer(params.destination));
  if (!destination || params.deviceContext == 0) return 0;
  // Width and height are taken in 64 bits so a rectangle spanning the whole 32-bit range cannot
  // overflow. Their product is held to BITMAP_MAX_PIXELS before any buffer is made.
  const int64_t width = int64_t{destination->right} - destination->left;
  const int64_t height = int64_t{destination->bottom} - destination->top;
  if (width <= 0 || height <= 0 || width * height > BITMAP_MAX_PIXELS) return 0;
  auto view = viewFor(engine, params, record);
  if (!view) return 0;
  PixelBuffer picture(static_cast<int32_t>(width), static_cast<int32_t>(height), view->background);
  if (!renderWithProgress(record, *view, picture.canvas())) return 0;
  Canvas& canvas = picture.canvas();
  // The DC wraps the canvas pixels themselves, and its stride is given in bytes, four per pixel.
  const HDC source = platform::createSurfaceDC(canvas.pixels, canvas.width, canvas.height,
                                               static_cast<ptrdiff_t>(canvas.stride) * 4);
  if (!source) return 0;
  const BOOL copied = BitBlt(params.deviceContext, destination->left, destination->top,
                             canvas.width, canvas.height, source, 0, 0, SRCCOPY);
  DeleteDC(source);
  return copied ? 1 : 0;
}

}  // namespace quorlin::engine::render
