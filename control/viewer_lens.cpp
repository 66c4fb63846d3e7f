// IQuorlinViewer: the view's scale and origin for hosts that keep them across
// documents, and the magnifying lens, rendered by the engine from the page
// at a multiple of the view's scale rather than enlarged from screen pixels.
#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

constexpr int32_t MAX_LENS_SIZE = 2048;
constexpr double MAX_LENS_FACTOR = 16.0;

void deleteDC(HANDLE dc) { DeleteDC(dc); }
void deleteObject(HANDLE object) { DeleteObject(object); }
using UniqueDC = UniqueHandle<deleteDC>;
using UniqueGdiObject = UniqueHandle<deleteObject>;

ViewRect viewRectOf(const RECT& r) { return ViewRect{r.left, r.top, r.right, r.bottom}; }

// Marks the control busy while the lens is drawn, so that event handlers
// that pump messages meanwhile start no other engine work.
class LensBusy {
 public:
  explicit LensBusy(BOOL& busy) : busy_(busy) { busy_ = TRUE; }
  ~LensBusy() { busy_ = FALSE; }
  LensBusy(const LensBusy&) = delete;
  LensBusy& operator=(const LensBusy&) = delete;

 private:
  BOOL& busy_;
};

}  // namespace

HRESULT CQuorlinCtrl::QueryInterface(REFIID iid, void** object) {
  if (object && iid == IID_IQuorlinViewer) {
    *object = static_cast<IQuorlinViewer*>(this);
    AddRef();
    return S_OK;
  }
  return COleControl::QueryInterface(iid, object);
}

HRESULT CQuorlinCtrl::GetViewState(ViewerViewState* state) {
  if (!state) return E_POINTER;
  if (!IsDocumentLoaded()) return E_FAIL;
  ReadCurrentPageSize();
  *state = ViewerViewState{m_zoom, m_originX, m_originY, m_pageWidth, m_pageHeight};
  return S_OK;
}

HRESULT CQuorlinCtrl::SetViewState(const ViewerViewState* state) {
  if (!state) return E_POINTER;
  if (!IsDocumentLoaded()) return E_FAIL;
  if (m_busy) return E_VIEWER_BUSY;
  ReadCurrentPageSize();
  ViewState view = CurrentView();
  view.zoom = state->zoom;
  view.originX = state->originX;
  view.originY = state->originY;
  setZoom(view, 0, viewRectOf(ClientRect()));  // limits the scale, keeps the origin in the page
  KeepView(view);
  UpdateScrollBars();
  RequestRefresh();
  return S_OK;
}

HRESULT CQuorlinCtrl::RenderLens(int32_t x, int32_t y, int32_t size, double factor, HBITMAP* bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = 0;
  if (size < 1 || size > MAX_LENS_SIZE || !(factor >= 1.0 && factor <= MAX_LENS_FACTOR)) return E_INVALIDARG;
  if (!IsDocumentLoaded()) return E_FAIL;
  if (m_busy) return E_VIEWER_BUSY;
  const LensBusy busy(m_busy);
  const RECT client = ClientRect();
  ReadCurrentPageSize();
  const ViewState view = CurrentView();
  const SourcePoint shown = sourcePointFor(view, client.right, client.bottom);
  ViewState lens = view;
  lens.zoom = view.zoom * factor;
  lens.originX = shown.x + x / view.zoom - size / 2.0 / lens.zoom;
  lens.originY = shown.y + y / view.zoom - size / 2.0 / lens.zoom;

  UniqueDC offscreen(CreateCompatibleDC(0));
  UniqueGdiObject picture(offscreen ? CreateCompatibleBitmap(offscreen.get(), size, size) : 0);
  if (!picture) return E_OUTOFMEMORY;
  const HGDIOBJ previous = SelectObject(offscreen.get(), picture.get());
  RECT area{0, 0, size, size};
  const UniqueGdiObject back(CreateSolidBrush(TranslateColor(GetBackColor())));
  FillRect(offscreen.get(), &area, back.get());
  const UniquePointerHandle destination(QuorlinRegisterPointer(&area));
  RenderParams params = ScreenRenderParams(offscreen.get(), destination.get(), area);
  params.scaleX = params.scaleY = lens.zoom;
  const SourcePoint source = sourcePointFor(lens, size, size);
  params.sourceX = source.x;
  params.sourceY = source.y;
  GetEngine().RenderPage(&params, &m_doc);
  SelectObject(offscreen.get(), previous);
  *bitmap = static_cast<HBITMAP>(picture.release());
  return S_OK;
}

}  // namespace quorlin::control
