// The control's viewer interface, beside its automation: what a host that
// shows the control to a person asks of it beyond the properties: the view's
// scale and origin, to keep them across documents of one page size, and a
// magnifying lens drawn by the engine from the page.
#pragma once

#include "quorlin/platform/com.h"
#include "quorlin/platform/gdi.h"

// The viewer's answer while a paint or a lens is drawing (E_PENDING's value).
inline constexpr HRESULT E_VIEWER_BUSY = makeHresult(0x8000000A);

struct ViewerViewState {
  double zoom;     // device pixels per page unit
  double originX;  // the page point at the window's top left
  double originY;
  uint32_t pageWidth;  // the current page after rotation; 0 with no document
  uint32_t pageHeight;
};

struct IQuorlinViewer : IUnknown {
  // E_FAIL with no document loaded.
  virtual HRESULT GetViewState(ViewerViewState* state) = 0;
  // Takes the scale and the origin (the page size is ignored) within the
  // scale limits; the scroll bars follow and the next paint renders.
  // E_FAIL with no document loaded, E_VIEWER_BUSY while the control is busy.
  virtual HRESULT SetViewState(const ViewerViewState* state) = 0;
  // A new bitmap of `size` x `size` pixels showing the page around client
  // point (x, y) at `factor` times the view's scale, centred on that point
  // where the page allows. The caller owns the bitmap (DeleteObject).
  // E_INVALIDARG for a size outside 1 to 2048 or a factor outside 1 to 16;
  // E_FAIL with no document; E_VIEWER_BUSY while the control is busy.
  virtual HRESULT RenderLens(int32_t x, int32_t y, int32_t size, double factor, HBITMAP* bitmap) = 0;

 protected:
  ~IQuorlinViewer() = default;
};

inline constexpr IID IID_IQuorlinViewer{0x5d0b8f0e, 0x4a1c, 0x4d7e, {0x93, 0x2b, 0x61, 0x0f, 0xc8, 0x47, 0x2e, 0x95}};
