/*
 * Shows the backend's surface image and turns Qt's mouse, wheel and key events into the runtime's
 * window messages, which go through the owning window's deliver. Pointer positions become
 * device-pixel client coordinates through clientPoint, and held buttons and modifiers become MK_
 * bits through keyState. Painting has two steps: the posted PAINT_EVENT makes the backend deliver
 * the paint, and Qt's paintEvent then copies the backend image to the screen and emits
 * surfacePresented. Each resize asks the backend for a surface sized in device pixels.
 */
#include "client_area.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "window_backend.h"

namespace quorlin::qt {
namespace {

// Back, forward and other extra buttons give 0, and button() then sends nothing for them.
UINT buttonMessage(Qt::MouseButton button, bool down) {
  switch (button) {
    case Qt::LeftButton: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
  }
}

// The virtual-key code of a Qt key; 0 for keys the runtime does not name.
WPARAM virtualKey(int key) {
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
  }
}

}  // namespace

// Only the three main buttons, Shift and Control are represented, so Alt or Meta held during a
// click leaves no trace in the bits.
WPARAM keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

ClientArea::ClientArea(ControlWindow& window, WindowBackend& backend)
    : QWidget(&window), window_(window), backend_(backend) {
  // paintEvent covers every pixel of its rectangle, with the image or the window colour, so Qt
  // need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves with no button held would never reach mouseMoveEvent and the runtime
  // would get no WM_MOUSEMOVE for them.
  setMouseTracking(true);
  // WheelFocus lets tab, click and wheel give the widget focus, so key events arrive here.
  setFocusPolicy(Qt::WheelFocus);
  // Keeps the layout from shrinking the widget to zero width or height.
  setMinimumSize(1, 1);
}

// Example: logical (10.5, 3.2) at ratio 1.5 is device (15.75, 4.8), which floors to (15, 4); floor
// turns -0.5 into -1, and MAKELPARAM keeps x in the low word and y in the high word, 16 bits each.
LPARAM ClientArea::clientPoint(QPointF logical) const {
  const QPointF device = logical * devicePixelRatioF();
  return MAKELPARAM(static_cast<int>(std::floor(device.x())), static_cast<int>(std::floor(device.y())));
}

bool ClientArea::event(QEvent* event) {
  // QWidget::event does nothing useful with a user event type, so this one is handled here and
  // reported as handled.
  if (event->type() == PAINT_EVENT) {
    backend_.deliverPaint();
    return true;
  }
  return QWidget::event(event);
}

// Shows the surface; what lies beyond it (while a paint keeps the former
// size) gets the window colour.
void ClientArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QImage& image = backend_.image();
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const QColor windowColour(GetRValue(window), GetGValue(window), GetBValue(window));
  // The image's extent in logical pixels: its pixel size divided by its own device pixel ratio.
  const QRect shown(QPoint(0, 0), image.deviceIndependentSize().toSize());
  painter.drawImage(QPointF(0, 0), image);
  // Only the part of the update rectangle outside the image is filled, so the fresh image is never
  // painted over.
  const QRegion rest = QRegion(event->rect()) - QRegion(shown);
  for (const QRect& r : rest) painter.fillRect(r, windowColour);
  painter.end();
  emit window_.surfacePresented();
}

void ClientArea::resizeEvent(QResizeEvent*) {
  // Example: 401 by 300 logical at ratio 1.25 gives 501.25 and 375, which round to 501 by 375.
  const qreal ratio = devicePixelRatioF();
  backend_.resizeSurface(QSize(static_cast<int>(std::lround(width() * ratio)),
                               static_cast<int>(std::lround(height() * ratio))),
                         ratio);
}

void ClientArea::button(QMouseEvent* event, bool down) {
  const UINT message = buttonMessage(event->button(), down);
  if (message == 0) return;
  // Qt's buttons() reports the state after the event, so a press already includes its button and a
  // release no longer does.
  window_.deliver(message, keyState(event->buttons(), event->modifiers()), clientPoint(event->position()));
}

void ClientArea::mousePressEvent(QMouseEvent* event) {
  // Focus comes first, so key presses that follow the click reach this widget.
  setFocus(Qt::MouseFocusReason);
  button(event, true);
}

// The runtime's windows take no double clicks: the second press is a press.
void ClientArea::mouseDoubleClickEvent(QMouseEvent* event) { button(event, true); }

void ClientArea::mouseReleaseEvent(QMouseEvent* event) { button(event, false); }

void ClientArea::mouseMoveEvent(QMouseEvent* event) {
  window_.deliver(WM_MOUSEMOVE, keyState(event->buttons(), event->modifiers()), clientPoint(event->position()));
}

void ClientArea::wheelEvent(QWheelEvent* event) {
  const WPARAM keys = keyState(event->buttons(), event->modifiers());
  const LPARAM at = clientPoint(event->position());
  // Qt gives eighths of a degree, so one notch is 120, the same unit the runtime's wheel messages
  // use.
  const QPoint turn = event->angleDelta();
  if (turn.y() != 0)
    window_.deliver(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(turn.y())), at);
  if (turn.x() != 0)
    window_.deliver(WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(turn.x())), at);
  // Accepted, so the wheel does not also scroll a parent.
  event->accept();
}

// A named key becomes WM_KEYDOWN; a typed character also becomes WM_CHAR.
void ClientArea::keyPressEvent(QKeyEvent* event) {
  if (const WPARAM key = virtualKey(event->key())) window_.deliver(WM_KEYDOWN, key, 0);
  const QString text = event->text();
  // Only one printable ASCII character qualifies: 'a' sends WM_CHAR 0x61, while Escape's control
  // character, non-ASCII letters and composed strings send nothing.
  if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F)
    window_.deliver(WM_CHAR, static_cast<WPARAM>(text[0].unicode()), 0);
  event->accept();
}

void ClientArea::keyReleaseEvent(QKeyEvent* event) {
  // A release has no WM_CHAR counterpart; only the named keys report it.
  if (const WPARAM key = virtualKey(event->key())) window_.deliver(WM_KEYUP, key, 0);
  event->accept();
}

}  // namespace quorlin::qt
