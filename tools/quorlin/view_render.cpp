/*
 * Works out a page's view the way the control does, and renders whole pages into 32-bit DIB
 * sections. `viewFor` takes the page size and applies the control's first zoom for the requested
 * client rectangle. It then applies the rotation, each zoom word in order, and finally the origin.
 * `zoomCodeOf` turns a word into a zoom code, or stores a numeric scale in the view and returns 0.
 * `renderFullPage` fills render parameters at scale 1 and hands them to `renderWith`, which builds
 * the device context and bitmap, runs the engine's render procedure into them and passes the
 * bitmap to the caller.
 */
#include "view_render.h"

#include <cmath>
#include <cstdlib>

#include "quorlin/filters/dib_header.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::cli {
namespace {

// These wrappers let `UniqueHandle` free the device context and the bitmap.
void deleteDc(HANDLE dc) { DeleteDC(dc); }
void deleteObject(HANDLE object) { DeleteObject(object); }
using UniqueDc = UniqueHandle<deleteDc>;
using UniqueBitmap = UniqueHandle<deleteObject>;

// Any non-keyword must parse whole as a positive finite number. "2.5" sets a zoom of 2.5 and
// returns code 0. "2x", "0", "-1", "nan" and "inf" are rejected as malformed.
Expected<int> zoomCodeOf(const std::string& word, ViewState& view) {
  if (word == "all") return ZOOM_FIT_ALL;
  if (word == "width") return ZOOM_FIT_WIDTH;
  if (word == "1:1") return ZOOM_ONE_TO_ONE;
  if (word == "in") return ZOOM_IN;
  if (word == "out") return ZOOM_OUT;
  char* end = nullptr;
  const double scale = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || !(scale > 0) || !std::isfinite(scale))
    return fail(ErrorKind::Malformed, "bad zoom \"" + word + "\" (all, width, 1:1, in, out or a scale)");
  view.zoom = scale;
  return 0;  // no code: the limits and the origin rules still apply
}

Expected<HBITMAP> renderWith(Document& doc, RenderParams params, int32_t width, int32_t height) {
  // The product is taken in 64 bits, so 50000 x 50000 (2.5e9) is refused as over the limit instead
  // of wrapping.
  if (width <= 0 || height <= 0 || int64_t{width} * height > BITMAP_MAX_PIXELS)
    return fail(ErrorKind::OverLimit, "the picture would be too large (" + std::to_string(width) + " x " +
                std::to_string(height) + ")");
  UniqueDc dc(CreateCompatibleDC(0));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes a top-down DIB, with row 0 at the top of the picture.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, 0, 0));
  // A failure of either handle reports no memory. Whichever handle was created is freed by its
  // owner.
  if (!dc || !bitmap) return fail(ErrorKind::OutOfMemory, "no memory for the picture");
  // The bitmap is selected so the engine draws into it. The previous object is restored before the
  // bitmap is handed out, so it is no longer selected when the device context is deleted.
  const HGDIOBJ previous = SelectObject(dc.get(), bitmap.get());
  RECT destination{0, 0, width, height};
  UniquePointerHandle rect(QuorlinRegisterPointer(&destination));
  params.deviceContext = dc.get();
  params.destination = rect.get();
  const int32_t drawn = doc.procs().render(&params, &doc.record());
  SelectObject(dc.get(), previous);
  // A zero result from render means the page was not drawn, and the bitmap is then freed. On
  // success, `release` gives the bitmap to the caller, who must delete it.
  if (!drawn) return fail(ErrorKind::Malformed, "the page could not be drawn");
  return bitmap.release();
}

}  // namespace

Expected<ViewState> viewFor(Document& doc, const ViewRequest& request) {
  auto entry = doc.page(request.page);
  if (!entry) return entry.error();
  ViewState view;
  view.pageWidth = static_cast<uint32_t>(entry->width);
  view.pageHeight = static_cast<uint32_t>(entry->height);
  view.kind = doc.record().kind;
  const ViewRect bounds{0, 0, request.width, request.height};
  // The first zoom is computed from the unrotated page size. Rotation then replaces the page size
  // with the turned dimensions reported by the engine.
  setZoom(view, firstZoomCode(false, doc.paged(), view, bounds), bounds);
  if (request.rotation != 0.0) {
    uint32_t w = 0, h = 0;
    if (!doc.procs().rotatePage(&doc.record(), request.rotation, request.page, &w, &h))
      return fail(ErrorKind::Malformed, "the page cannot be turned by " + std::to_string(request.rotation) + " degrees");
    view.pageWidth = w;
    view.pageHeight = h;
  }
  // Zoom words apply in order, each through `setZoom`. A numeric word has already stored its scale
  // and passes code 0.
  for (const std::string& word : request.zooms) {
    auto code = zoomCodeOf(word, view);
    if (!code) return code.error();
    setZoom(view, *code, bounds);
  }
  // The origin is applied last, so it overrides whatever the zooms left.
  if (request.origin) {
    view.originX = request.origin->first;
    view.originY = request.origin->second;
  }
  return view;
}

Expected<HBITMAP> renderFullPage(Document& doc, int32_t page) {
  auto entry = doc.page(page);
  if (!entry) return entry.error();
  RenderParams params{};
  // A white background, screen rendering and scale 1 draw the page at its own pixel size.
  params.background = 0xFFFFFF;
  params.pageNumber = page;
  params.scaleX = params.scaleY = 1.0;
  params.flags = RENDER_SCREEN;
  return renderWith(doc, params, entry->width, entry->height);
}

}  // namespace quorlin::cli
