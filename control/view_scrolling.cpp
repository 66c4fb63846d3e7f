// Zoom, zoom window and area, pan, and the scroll bars: the view geometry
// applied to the control's view state, with the bars following the view.
#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

ViewRect viewRectOf(const RECT& r) { return ViewRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// The scale and origin are copied out, changed by setZoom, and written back. The initial view is
// the one FirstZoomCode stored.
void CQuorlinCtrl::SetZoom(int code, const RECT& bounds) {
  ViewState view = CurrentView();
  setZoom(view, code, viewRectOf(bounds),
          ViewRect{m_initialView.left, m_initialView.top, m_initialView.right, m_initialView.bottom});
  KeepView(view);
  UpdateScrollBars();
}

void CQuorlinCtrl::ZoomToRectangle(const RECT& bounds) {
  // rZoomArea takes the corners in m_x1..m_y2; rZoomWindow takes the dragged points.
  const ViewRect dragged = m_pendingAction == rZoomArea
                               ? ViewRect{m_x1, m_y1, m_x2, m_y2}
                               : ViewRect{m_dragStart.x, m_dragStart.y, m_dragEnd.x, m_dragEnd.y};
  ViewState view = CurrentView();
  // A rejected rectangle leaves the view and the scroll bars as they were.
  if (!zoomToRectangle(view, dragged, viewRectOf(bounds))) return;
  KeepView(view);
  UpdateScrollBars();
}

void CQuorlinCtrl::PanByDrag() {
  ViewState view = CurrentView();
  panByDrag(view, m_dragStart.x, m_dragStart.y, m_dragEnd.x, m_dragEnd.y);
  KeepView(view);
  UpdateScrollBars();
}

void CQuorlinCtrl::UpdateScrollBars() {
  const HWND window = GetControlWindow();
  // A zero range is how the bars are hidden here.
  if (!m_showScrollBars) {
    SetScrollRange(window, SB_HORZ, 0, 0, TRUE);
    SetScrollRange(window, SB_VERT, 0, 0, TRUE);
    return;
  }
  // The page size is read again first, since the bar ranges derive from it.
  ReadCurrentPageSize();
  const RECT client = ClientRect();
  const ScrollBarLayout bars = scrollBarLayout(CurrentView(), client.right, client.bottom);
  // The ranges are set without redrawing; the position calls that follow redraw the bars.
  SetScrollRange(window, SB_HORZ, 0, bars.horizontalEnd, FALSE);
  SetScrollRange(window, SB_VERT, 0, bars.verticalEnd, FALSE);
  SetScrollPos(window, SB_HORZ, bars.horizontalPosition, TRUE);
  SetScrollPos(window, SB_VERT, bars.verticalPosition, TRUE);
}

void CQuorlinCtrl::OnHScroll(int code, int32_t thumb) { Scroll(SB_HORZ, code, thumb); }

void CQuorlinCtrl::OnVScroll(int code, int32_t thumb) { Scroll(SB_VERT, code, thumb); }

// Moves the view along one axis by a scroll message; the view is rendered
// again at the next paint.
void CQuorlinCtrl::Scroll(int bar, int code, int32_t thumb) {
  const bool horizontal = bar == SB_HORZ;
  const HWND window = GetControlWindow();
  const RECT client = ClientRect();
  // The last position set on this axis, used to ignore a thumb release that repeats it.
  int32_t& lastSet = horizontal ? m_lastScrollX : m_lastScrollY;
  const double page = horizontal ? m_pageWidth : m_pageHeight;
  const ScrollRequest request{code,
                              thumb,
                              GetScrollPos(window, bar),
                              lastSet,
                              static_cast<int64_t>(page * m_zoom),
                              horizontal ? client.right : client.bottom};
  const std::optional<int32_t> position = scrolledPosition(request);
  if (!position) return;
  lastSet = *position;
  SetScrollPos(window, bar, *position, TRUE);
  (horizontal ? m_originX : m_originY) = *position / m_zoom;
  RequestRefresh();
}

}  // namespace quorlin::control
