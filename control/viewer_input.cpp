// Input a viewer's users expect beyond the mouse modes, handled here so that
// every host gets it: the wheel scrolls (Shift: across) and, with Ctrl, zooms
// keeping the page point under the pointer in place; the arrow keys, Page Up
// and Page Down scroll by the scroll bars' steps, Home and End go to the
// page's top and bottom; + and - zoom about the window's centre; Esc stops a
// running load or render. A resized window shows the view again at its new
// size, and the pointer is a cross-hair while a zoom window can be dragged.
#include <algorithm>
#include <cmath>

#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

constexpr int LINES_PER_NOTCH = 3;

PagePoint pointOf(LPARAM lParam) { return PagePoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

ViewRect viewRectOf(const RECT& r) { return ViewRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

void CQuorlinCtrl::OnViewerInput(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE: ShowModeCursor(); break;
    case WM_KEYDOWN: OnKeyDown(wParam); break;
    case WM_CHAR:
      if (wParam == '+' || wParam == '=' || wParam == '-') {
        const RECT client = ClientRect();
        ZoomAround(PagePoint{client.right / 2, client.bottom / 2}, wParam == '-' ? ZOOM_OUT : ZOOM_IN);
      }
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: OnWheel(message == WM_MOUSEHWHEEL, wParam, pointOf(lParam)); break;
    case WM_SIZE: OnSize(); break;
    default: break;
  }
}

// While a paint is busy only Esc counts: it asks the engine to stop. Esc
// while idle does nothing, so that it cannot stop the next render.
void CQuorlinCtrl::OnKeyDown(WPARAM key) {
  if (m_busy) {
    if (key == VK_ESCAPE) AbortOperation();
    return;
  }
  switch (key) {
    case VK_UP: Scroll(SB_VERT, SB_LINEUP, 0); break;
    case VK_DOWN: Scroll(SB_VERT, SB_LINEDOWN, 0); break;
    case VK_LEFT: Scroll(SB_HORZ, SB_LINELEFT, 0); break;
    case VK_RIGHT: Scroll(SB_HORZ, SB_LINERIGHT, 0); break;
    case VK_PRIOR: Scroll(SB_VERT, SB_PAGEUP, 0); break;
    case VK_NEXT: Scroll(SB_VERT, SB_PAGEDOWN, 0); break;
    case VK_HOME: ScrollTo(SB_VERT, 0); break;
    case VK_END: ScrollTo(SB_VERT, static_cast<int64_t>(m_pageHeight * m_zoom)); break;
    default: break;
  }
}

// Home and End: the edge codes of the scroll messages move by a line only,
// so the keys release the thumb at the page's end instead; the scroll
// handler keeps the position inside the page.
void CQuorlinCtrl::ScrollTo(int bar, int64_t position) {
  if (!IsDocumentLoaded()) return;
  Scroll(bar, SB_THUMBPOSITION, static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX)));
}

void CQuorlinCtrl::OnWheel(bool horizontalWheel, WPARAM wParam, PagePoint at) {
  if (m_busy || !IsDocumentLoaded()) return;
  const WPARAM keys = GET_KEYSTATE_WPARAM(wParam);
  const bool zoom = (keys & MK_CONTROL) && !horizontalWheel;
  const bool across = horizontalWheel || (keys & MK_SHIFT);
  int& remainder = m_wheelRemainder[across ? 1 : 0];
  remainder += GET_WHEEL_DELTA_WPARAM(wParam);
  const int notches = remainder / WHEEL_DELTA;
  remainder -= notches * WHEEL_DELTA;
  for (int i = 0; i < std::abs(notches); ++i) {
    if (zoom) {
      ZoomAround(at, notches > 0 ? ZOOM_IN : ZOOM_OUT);
      continue;
    }
    // A turn away from the user (positive) shows the page above; a turn of
    // a horizontal wheel to the right shows the page further right.
    const bool back = horizontalWheel ? notches < 0 : notches > 0;
    for (int line = 0; line < LINES_PER_NOTCH; ++line)
      Scroll(across ? SB_HORZ : SB_VERT, back ? SB_LINEUP : SB_LINEDOWN, 0);
  }
}

// Zooms in or out a step within the scale limits, keeping the page point
// shown at client point `at` there, as near as whole page units allow.
void CQuorlinCtrl::ZoomAround(PagePoint at, int code) {
  if (m_busy || !IsDocumentLoaded()) return;
  const RECT client = ClientRect();
  ReadCurrentPageSize();
  const ViewState before = CurrentView();
  const SourcePoint shown = sourcePointFor(before, client.right, client.bottom);
  const double pageX = shown.x + at.x / before.zoom;
  const double pageY = shown.y + at.y / before.zoom;
  ViewState after = before;
  setZoom(after, code, viewRectOf(client));
  after.originX = std::round(pageX - at.x / after.zoom);
  after.originY = std::round(pageY - at.y / after.zoom);
  setZoom(after, 0, viewRectOf(client));  // the scale stays; the origin is kept in the page
  KeepView(after);
  UpdateScrollBars();
  RequestRefresh();
}

// The view is rendered again for the new client area, with the scroll bars
// laid out for it, rather than the last picture stretched.
void CQuorlinCtrl::OnSize() {
  if (m_busy || !IsDocumentLoaded()) return;
  UpdateScrollBars();
  RequestRefresh();
}

void CQuorlinCtrl::ShowModeCursor() const {
  if (m_busy) return;
  const WORD shape = m_action == rZoomWindow ? IDC_CROSS : IDC_ARROW;
  SetCursor(LoadCursorA(0, MAKEINTRESOURCEA(shape)));
}

}  // namespace quorlin::control
