// The client area of a ControlWindow: shows the surface and turns Qt's
// input into the runtime's messages.
#pragma once

#include <QEvent>
#include <QWidget>

#include "quorlin/platform/user.h"

namespace quorlin::qt {

class ControlWindow;
class WindowBackend;

class ClientArea final : public QWidget {
 public:
  // The posted event that delivers WM_PAINT.
  static constexpr QEvent::Type PAINT_EVENT = static_cast<QEvent::Type>(QEvent::User + 0x5150);

  ClientArea(ControlWindow& window, WindowBackend& backend);
  // The pointer as the runtime's client coordinates: device pixels.
  LPARAM clientPoint(QPointF logical) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void button(QMouseEvent* event, bool down);

  ControlWindow& window_;
  WindowBackend& backend_;
};

// The key state of a mouse message: MK_ bits of the buttons and modifiers.
WPARAM keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

}  // namespace quorlin::qt
