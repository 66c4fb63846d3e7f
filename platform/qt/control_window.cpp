#include "quorlin/qt/control_window.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

#include "client_area.h"
#include "quorlin/qt/print_dialog.h"
#include "window_backend.h"

namespace quorlin::qt {
namespace {

constexpr int MAX_THUMB = 0xFFFF;

// A scroll bar that tells when the user lets go of it (SB_ENDSCROLL) and
// leaves its wheel to the client area, where the control takes it.
class RuntimeScrollBar final : public QScrollBar {
 public:
  RuntimeScrollBar(Qt::Orientation orientation, QWidget* parent, QWidget* wheelTarget)
      : QScrollBar(orientation, parent), wheelTarget_(wheelTarget) {
    setFocusPolicy(Qt::NoFocus);
    hide();
  }
  std::function<void()> released;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QScrollBar::mouseReleaseEvent(event);
    if (released) released();
  }
  void wheelEvent(QWheelEvent* event) override { QCoreApplication::sendEvent(wheelTarget_, event); }

 private:
  QWidget* wheelTarget_;
};

// The scroll code of a slider action; -1 for none.
int scrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
  }
}

// A thumb position travels in 16 bits: past the end it stops at the end
// rather than wrapping round.
WPARAM scrollParam(int code, int thumb) {
  return MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(std::clamp(thumb, 0, MAX_THUMB)));
}

}  // namespace

ControlWindow::ControlWindow(QWidget* parent) : QWidget(parent) {
  // A process that shows real windows shows the real print dialog.
  installPrintDialog();
  backend_ = std::make_shared<WindowBackend>(*this);
  handle_ = platform::registerWindow(backend_);
  auto* area = new ClientArea(*this, *backend_);
  clientArea_ = area;
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(clientArea_, 0, 0);
  for (int bar : {SB_HORZ, SB_VERT}) {
    auto* shown = new RuntimeScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, this, clientArea_);
    bars_[bar] = shown;
    const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    // Every action becomes its scroll message; then the bar shows where the
    // handler put it, except while the thumb is dragged, which it follows.
    connect(shown, &QAbstractSlider::actionTriggered, this, [this, shown, bar, message](int action) {
      const int code = scrollCode(action);
      if (code < 0) return;
      const QPointer<ControlWindow> alive(this);
      deliver(message, scrollParam(code, code == SB_THUMBTRACK ? shown->sliderPosition() : 0), 0);
      if (alive && code != SB_THUMBTRACK) shown->setSliderPosition(backend_->scrollBar(bar).position);
    });
    connect(shown, &QAbstractSlider::sliderReleased, this, [this, shown, bar, message] {
      const QPointer<ControlWindow> alive(this);
      deliver(message, scrollParam(SB_THUMBPOSITION, shown->sliderPosition()), 0);
      if (!alive) return;
      const QSignalBlocker quiet(shown);
      shown->setSliderPosition(backend_->scrollBar(bar).position);
    });
    shown->released = [this, message] { deliver(message, scrollParam(SB_ENDSCROLL, 0), 0); };
  }
  layout->addWidget(bars_[SB_VERT], 0, 1);
  layout->addWidget(bars_[SB_HORZ], 1, 0);
}

ControlWindow::~ControlWindow() {
  backend_->detach();
  DestroyWindow(handle_);
}

QScrollBar* ControlWindow::scrollBar(int bar) const { return bars_[bar == SB_VERT ? SB_VERT : SB_HORZ]; }

QImage ControlWindow::surface() const { return backend_->image(); }

void ControlWindow::resizeClientArea(QSize size) {
  QSize whole = size;
  if (bars_[SB_VERT]->isVisibleTo(this)) whole.rwidth() += bars_[SB_VERT]->sizeHint().width();
  if (bars_[SB_HORZ]->isVisibleTo(this)) whole.rheight() += bars_[SB_HORZ]->sizeHint().height();
  resize(whole);
}

LRESULT ControlWindow::deliver(UINT message, WPARAM wParam, LPARAM lParam) {
  const QPointer<ControlWindow> alive(this);
  const LRESULT result = SendMessageA(handle_, message, wParam, lParam);
  if (alive) emit messageDelivered(message, wParam, lParam);
  return result;
}

}  // namespace quorlin::qt
