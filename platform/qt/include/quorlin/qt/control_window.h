// The Qt 6 backend of the runtime's windows: a QWidget that is a window of
// the runtime. Its client area shows the window's 32-bit surface, which the
// runtime paints into and Qt shows without a copy; beside it stand real
// QScrollBars, hidden while their range leaves no room. Its popup menus are
// QMenus, and while it lives the runtime's template dialogs and message
// boxes on its thread are Qt's (dialog_presenter.h). Invalidation asks
// Qt for an update, and the window's paint (WM_PAINT) reaches the handler
// from the event loop; mouse, wheel, key and scroll bar input reach it as the
// runtime's messages, in device pixels, so a drawing is sharp on a Hi-DPI
// screen. The runtime's core never links Qt: hosts that want real windows
// link this library and make a ControlWindow, which also makes Qt's print
// dialog the runtime's (print_dialog.h).
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "quorlin/platform/user.h"
#include "quorlin/qt/dialog_presenter.h"

class QScrollBar;

namespace quorlin::qt {

class WindowBackend;

class QUORLIN_EXPORT ControlWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ControlWindow(QWidget* parent = nullptr);
  ~ControlWindow() override;

  // The runtime's handle of this window; valid while the widget lives.
  HWND handle() const { return handle_; }
  // The widget that shows the client area, the one that takes the input.
  QWidget* clientArea() const { return clientArea_; }
  // SB_HORZ or SB_VERT.
  QScrollBar* scrollBar(int bar) const;
  // The surface: device pixels, 0xffRRGGBB; it shares the window's pixels.
  QImage surface() const;
  // Sizes the widget so that its client area is `size` (device-independent
  // pixels) with the scroll bars shown now.
  void resizeClientArea(QSize size);

 signals:
  // Every message this window delivered to its handler, after the handler.
  void messageDelivered(uint message, quintptr wParam, qintptr lParam);
  // Qt has shown the surface on screen (after each Qt paint of the client area).
  void surfacePresented();

 private:
  friend class WindowBackend;
  friend class ClientArea;
  LRESULT deliver(UINT message, WPARAM wParam, LPARAM lParam);

  // A process that shows real windows shows real dialogs.
  DialogPresenterUse dialogs_;
  std::shared_ptr<WindowBackend> backend_;
  HWND handle_ = 0;
  QWidget* clientArea_ = nullptr;
  QScrollBar* bars_[2] = {nullptr, nullptr};
};

}  // namespace quorlin::qt
