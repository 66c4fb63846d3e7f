// The paint: every view action recorded in m_pendingAction is carried out by
// the next paint, which renders the view into a new picture through the
// engine, paints the picture and fires ViewComplete.
#include <cmath>

#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

// Status when starting the engine and filters fails.
constexpr int32_t STATUS_NO_FILTER = -1;
// Status reported when the host set m_abortRequested during the view sequence.
constexpr int32_t STATUS_ABORTED = 2;
constexpr uint32_t DRAWING_DEFAULT_FOREGROUND = 0xFF000000u;
// Keeps only the RGB bits after the background is complemented.
constexpr uint32_t RGB_MASK = 0xFFFFFF;
// Bits of m_viewFlag; each one acts like its matching property being set.
constexpr int16_t VIEW_FLAG_KEEP_VECTOR_COLORS = 0x02;
constexpr int16_t VIEW_FLAG_MONOCHROME = 0x04;
constexpr int16_t VIEW_FLAG_NO_POLYGON_FILL = 0x08;

void deleteDC(HANDLE dc) { DeleteDC(dc); }
void deleteObject(HANDLE object) { DeleteObject(object); }
using UniqueDC = UniqueHandle<deleteDC>;
using UniqueGdiObject = UniqueHandle<deleteObject>;

// Holds m_busy set while a paint carries out an engine operation, and shows
// the hourglass over the window meanwhile.
class BusyScope {
 public:
  // SetCursor returns the cursor that was shown before, which is kept to restore later.
  explicit BusyScope(BOOL& busy)
      : busy_(busy), previousCursor_(SetCursor(LoadCursorA(0, MAKEINTRESOURCEA(IDC_WAIT)))) {
    busy_ = TRUE;
  }
  // Runs on every return path, so early returns in the callers still clear m_busy.
  ~BusyScope() {
    busy_ = FALSE;
    SetCursor(previousCursor_);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  BOOL& busy_;
  HCURSOR previousCursor_;
};

// Selects an object into a device context and selects the previous one back.
class Selection {
 public:
  // previous_ is null if SelectObject fails, and then nothing is selected back.
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selection() {
    if (previous_) SelectObject(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

ViewRect viewRectOf(const RECT& r) { return ViewRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// An empty rectangle when the control has no window.
RECT CQuorlinCtrl::ClientRect() const {
  RECT client{};
  if (GetControlWindow()) GetClientRect(GetControlWindow(), &client);
  return client;
}

bool CQuorlinCtrl::IsDrawing() const {
  return m_doc.kind == KIND_DRAWING || m_doc.kind == KIND_DRAWING_EX;
}

// KeepView writes back only zoom and origin; the page size and kind in this copy are not stored.
ViewState CQuorlinCtrl::CurrentView() const {
  ViewState view;
  view.zoom = m_zoom;
  view.originX = m_originX;
  view.originY = m_originY;
  view.pageWidth = m_pageWidth;
  view.pageHeight = m_pageHeight;
  view.kind = m_doc.kind;
  return view;
}

void CQuorlinCtrl::KeepView(const ViewState& view) {
  m_zoom = view.zoom;
  m_originX = view.originX;
  m_originY = view.originY;
}

// The rotated size replaces the engine's size, so it must be read before any geometry uses
// m_pageWidth and m_pageHeight.
void CQuorlinCtrl::ReadCurrentPageSize() {
  GetEngine().GetPageSize(&m_doc, m_pageNumber, &m_pageWidth, &m_pageHeight);
  if (m_viewRotation != 0.0)
    GetEngine().RotatePage(&m_doc, m_viewRotation, m_pageNumber, &m_pageWidth, &m_pageHeight);
}

void CQuorlinCtrl::FillWithBackColor(HDC dc, const RECT& area) const {
  const UniqueGdiObject brush(CreateSolidBrush(TranslateColor(GetBackColor())));
  FillRect(dc, &area, brush.get());
}

// m_viewStatus is reset on every paint. m_pendingAction is cleared after the action, so each
// request is carried out once, and ViewComplete fires only for paints that are not nested.
void CQuorlinCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  m_viewStatus = 0;
  FillWithBackColor(dc, bounds);
  // A paint caused from inside a running paint (an event handler pumping
  // messages) only shows the kept picture.
  if (m_busy) {
    PaintPicture(dc, bounds);
    return;
  }
  CarryOutPendingAction(dc, bounds);
  m_pendingAction = 0;
  PaintPicture(dc, bounds);
  FireViewComplete();
}

void CQuorlinCtrl::CarryOutPendingAction(HDC dc, const RECT& bounds) {
  if (m_pendingAction == rView) {
    RunViewSequence(dc, bounds);
    return;
  }
  // This test relies on the action values from rZoomAll to rPan, and from rPrint to rMakeQV, being
  // contiguous.
  const bool engineWork = (m_pendingAction >= rZoomAll && m_pendingAction <= rPan) ||
                          (m_pendingAction >= rPrint && m_pendingAction <= rMakeQV);
  if (!engineWork) return;  // rNone, rRotate and anything unknown: only a repaint
  const BusyScope busy(m_busy);
  switch (m_pendingAction) {
    case rZoomAll: SetZoom(ZOOM_FIT_ALL, bounds); break;
    case rZoom11: SetZoom(ZOOM_ONE_TO_ONE, bounds); break;
    case rZoomWidth: SetZoom(ZOOM_FIT_WIDTH, bounds); break;
    case rZoomUp: SetZoom(ZOOM_IN, bounds); break;
    case rZoomDown: SetZoom(ZOOM_OUT, bounds); break;
    case rZoomWindow:
    case rZoomArea: ZoomToRectangle(bounds); break;
    case rPan: PanByDrag(); break;
    case rPrint: PrintView(); return;  // the kept picture stays
    case rMakeQV: WriteQuickView(); return;
    default: break;        // rRefresh: the view as it is
  }
  // Every engine action except print and quick view ends with a new picture at the new view.
  RenderView(dc);
}

// Opens FileName and shows it at its first zoom. m_viewStatus ends as the
// steps' own result (-1 no filter, -3 refused, the engine's load failure,
// 0 loaded), or 2 when the host aborted the load.
void CQuorlinCtrl::RunViewSequence(HDC dc, const RECT& bounds) {
  {
    const BusyScope busy(m_busy);
    m_abortRequested = FALSE;
    // Starting sets the status to 0 or −1. OpenDocumentFile receives the status to update, and
    // rotation and first zoom are applied only when it reports success.
    if (!m_engineStarted) m_viewStatus = StartEngineAndFilters() ? 0 : STATUS_NO_FILTER;
    if (OpenDocumentFile(&m_viewStatus)) {
      m_viewRotation = 0.0;
      SetZoom(FirstZoomCode(bounds), bounds);
      RenderView(dc);
    }
  }
  if (m_abortRequested) m_viewStatus = STATUS_ABORTED;
}

int CQuorlinCtrl::FirstZoomCode(const RECT& bounds) {
  int32_t initialView[4] = {};
  // m_initialView is replaced only when the engine reports an initial view; otherwise the earlier
  // value stays.
  const bool hasInitialView = GetEngine().GetInitialView(&m_doc, initialView, 0) != 0;
  if (hasInitialView) m_initialView = PageRect{initialView[0], initialView[1], initialView[2], initialView[3]};
  return firstZoomCode(hasInitialView, IsPagedDocument(), CurrentView(), viewRectOf(bounds));
}

// The offscreen bitmap matches the client size. If the DC or bitmap cannot be created, m_picture
// keeps the old picture.
void CQuorlinCtrl::RenderView(HDC dc) {
  const RECT client = ClientRect();
  UniqueDC offscreen(CreateCompatibleDC(dc));
  UniqueGdiObject bitmap(CreateCompatibleBitmap(dc, client.right - client.left, client.bottom - client.top));
  if (!offscreen || !bitmap) return;
  {
    const Selection selected(offscreen.get(), bitmap.get());
    FillWithBackColor(offscreen.get(), client);
    // With no document loaded the picture is just the background colour.
    if (IsDocumentLoaded()) {
      ReadCurrentPageSize();
      RECT destination = client;
      const UniquePointerHandle destinationHandle(QuorlinRegisterPointer(&destination));
      RenderParams params = ScreenRenderParams(offscreen.get(), destinationHandle.get(), client);
      m_renderDC = offscreen.get();
      GetEngine().RenderPage(&params, &m_doc);
      m_pendingAction = 0;
    }
  }
  // The offscreen DC is deleted after Selection has put the bitmap back out of it. release hands
  // the bitmap to m_picture instead of deleting it here.
  offscreen.reset();
  m_picture.CreateFromBitmap(bitmap.release());
}

RenderParams CQuorlinCtrl::ScreenRenderParams(HDC dc, DWORD destination, const RECT& client) const {
  const bool drawing = IsDrawing();
  RenderParams params{};
  params.deviceContext = dc;
  params.background = TranslateColor(GetBackColor());
  params.foreground = TranslateColor(GetForeColor());
  if (drawing) {
    const bool monochrome = m_monochrome || (m_viewFlag & VIEW_FLAG_MONOCHROME);
    // Monochrome drawings draw in the complement of the background. Example: a background of
    // 0xFFFFFF gives a foreground of 0x000000.
    params.foreground = monochrome ? (~params.background & RGB_MASK) : DRAWING_DEFAULT_FOREGROUND;
  }
  params.loadedDataKind = m_doc.kind == KIND_LOADED_DATA ? 1 : 0;
  params.pageNumber = m_pageNumber;
  params.drawingPageNumber = drawing ? m_pageNumber : 0;
  params.destination = destination;
  params.scaleX = params.scaleY = m_zoom;
  const SourcePoint source = sourcePointFor(CurrentView(), client.right, client.bottom);
  params.sourceX = source.x;
  params.sourceY = source.y;
  params.flags = RENDER_SCREEN;
  if (drawing && (!m_fillPolygons || (m_viewFlag & VIEW_FLAG_NO_POLYGON_FILL)))
    params.flags |= RENDER_NO_POLYGON_FILL;
  // The raster modes are exclusive values, so at most one of these two flags is set.
  if (m_rasterScale == RASTER_SCALE_TO_GRAY) params.flags |= RENDER_SCALE_TO_GRAY;
  if (m_rasterScale == RASTER_SCALE_PRESERVE_BLACK) params.flags |= RENDER_PRESERVE_BLACK;
  if (m_keepVectorColors || (m_viewFlag & VIEW_FLAG_KEEP_VECTOR_COLORS)) params.flags |= RENDER_KEEP_VECTOR_COLORS;
  params.rotation = m_viewRotation;
  // The rotated page size goes to the engine only when the view is rotated.
  if (m_viewRotation != 0.0) {
    params.rotatedWidth = m_pageWidth;
    params.rotatedHeight = m_pageHeight;
  }
  return params;
}

void CQuorlinCtrl::PaintPicture(HDC dc, const RECT& bounds) const {
  // The palette is selected and realized before the picture is drawn, and the previous one is
  // selected back afterwards.
  const HPALETTE previous = m_palette ? SelectPalette(dc, m_palette, FALSE) : 0;
  if (m_palette) RealizePalette(dc);
  m_picture.Render(dc, bounds);
  if (m_palette) SelectPalette(dc, previous, FALSE);
}

}  // namespace quorlin::control
