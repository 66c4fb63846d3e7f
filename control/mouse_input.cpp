// The window's messages: mouse buttons fire ClickIn and ClickOut; with
// Action armed as rZoomWindow or rPan the left button drags a rubber band
// whose release hands the zoom or pan to the next paint; the scroll bars
// move the view.
#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

constexpr int16_t VIEW_FLAG_ERASE_BAND_ON_RELEASE = 0x20;
constexpr uint32_t KEY_STATE_MASK = 0xFFFF;

PagePoint pointOf(LPARAM lParam) { return PagePoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// A device context of the control's window, fetched for one drawing.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(window ? GetDC(window) : 0) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A dashed black pen in the not-XOR mix, so that drawing the same band twice
// leaves the picture as it was; copy mode and the previous pen come back.
class RubberBandPen {
 public:
  explicit RubberBandPen(HDC dc) : dc_(dc), pen_(CreatePen(PS_DASH, 1, RGB(0, 0, 0))) {
    SetROP2(dc_, R2_NOTXORPEN);
    previous_ = SelectObject(dc_, pen_);
  }
  ~RubberBandPen() {
    SetROP2(dc_, R2_COPYPEN);
    if (previous_) SelectObject(dc_, previous_);
    DeleteObject(pen_);
  }
  RubberBandPen(const RubberBandPen&) = delete;
  RubberBandPen& operator=(const RubberBandPen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ previous_ = 0;
};

}  // namespace

LRESULT CQuorlinCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const PagePoint at = pointOf(lParam);
  OnViewerInput(message, wParam, lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(at);
      FireClick(EVENT_CLICK_IN, wParam, at);
      break;
    case WM_MOUSEMOVE: OnMouseMove(wParam, at); break;
    case WM_LBUTTONUP:
      OnLeftButtonUp();
      FireClick(EVENT_CLICK_OUT, wParam, at);
      break;
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN: FireClick(EVENT_CLICK_IN, wParam, at); break;
    case WM_MBUTTONUP:
    case WM_RBUTTONUP: FireClick(EVENT_CLICK_OUT, wParam, at); break;
    case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam)); break;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam)); break;
    default: break;
  }
  return COleControl::WindowProc(message, wParam, lParam);
}

void CQuorlinCtrl::OnLeftButtonDown(PagePoint at) {
  m_dragStart = at;
  m_dragEnd = at;
}

// The band follows the pointer only while the left button alone is down.
void CQuorlinCtrl::OnMouseMove(WPARAM keys, PagePoint at) {
  if (keys == MK_LBUTTON) {
    DrawRubberBand(m_dragStart, m_dragEnd);
    DrawRubberBand(m_dragStart, at);
  }
  m_dragEnd = at;
}

// The release uses the end point of the last move.
void CQuorlinCtrl::OnLeftButtonUp() {
  if (m_viewFlag & VIEW_FLAG_ERASE_BAND_ON_RELEASE) DrawRubberBand(m_dragStart, m_dragEnd);
  if (m_action == rZoomWindow || m_action == rPan) {
    m_pendingAction = m_action;
    InvalidateControl(nullptr, true);
  }
}

void CQuorlinCtrl::FireClick(DISPID event, WPARAM keys, PagePoint at) {
  FireEvent(event, {com::Variant(static_cast<int16_t>(keys & KEY_STATE_MASK)), com::Variant(at.x),
                    com::Variant(at.y)});
}

// A rectangle for the zoom window, a line for the pan; nothing in any other mode.
void CQuorlinCtrl::DrawRubberBand(PagePoint from, PagePoint to) {
  if (m_action != rZoomWindow && m_action != rPan) return;
  const WindowDC window(GetControlWindow());
  if (!window.get()) return;
  const RubberBandPen pen(window.get());
  MoveToEx(window.get(), from.x, from.y, nullptr);
  if (m_action == rPan) {
    LineTo(window.get(), to.x, to.y);
    return;
  }
  LineTo(window.get(), to.x, from.y);
  LineTo(window.get(), to.x, to.y);
  LineTo(window.get(), from.x, to.y);
  LineTo(window.get(), from.x, from.y);
}

}  // namespace quorlin::control
