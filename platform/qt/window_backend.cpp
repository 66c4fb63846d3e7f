/*
 * Keeps a ControlWindow's runtime-facing state: an RGB32 QImage surface sized in device pixels, a
 * single-rectangle update region, two scroll bar states and the cursor. Changes pass to the
 * widgets only while owner_ is set. invalidate merges rectangles into the region and posts one
 * low-priority paint event to the client area; deliverPaint then sends WM_PAINT to the handler,
 * outside Qt's own painting. resizeSurface records the wanted size and applies it only when no
 * paint is running. A new surface is filled, fully invalidated and announced with WM_SIZE.
 */
#include "window_backend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "client_area.h"
#include "quorlin/qt/popup_menu.h"

namespace quorlin::qt {
namespace {

// Rectangles of zero width, zero height, or inverted ones all count as empty.
bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The bounding box, not an exact union: {0,0,10,10} and {20,20,30,30} give {0,0,30,30}, so the
// region can cover pixels that were never invalidated.
RECT united(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

bool covers(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Holds the count of running paints.
class PaintDepth {
 public:
  // Counts the paints on the stack; while the count is above zero, resizeSurface only records the
  // wanted size.
  explicit PaintDepth(int& depth) : depth_(depth) { ++depth_; }
  ~PaintDepth() { --depth_; }
  PaintDepth(const PaintDepth&) = delete;
  PaintDepth& operator=(const PaintDepth&) = delete;

 private:
  int& depth_;
};

// Only wait and cross have their own Qt shape; every other cursor is shown as an arrow.
Qt::CursorShape qtCursor(int shape) {
  switch (shape) {
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

WindowBackend::WindowBackend(ControlWindow& owner) : owner_(&owner) {}

void WindowBackend::invalidate(const RECT* area, bool erase) {
  const RECT client = clientRect();
  RECT added = client;
  // Clips the area to the client rect; with a 200 by 150 client, {-5,140,50,400} becomes
  // {0,140,50,150}. A null area means the whole client.
  if (area)
    added = RECT{std::max(area->left, client.left), std::max(area->top, client.top),
                 std::min(area->right, client.right), std::min(area->bottom, client.bottom)};
  // A rectangle wholly outside the client adds nothing and posts no paint.
  if (isEmpty(added)) return;
  update_.bounds = update_.pending ? united(update_.bounds, added) : added;
  update_.pending = true;
  // Once requested, erase stays set until the region is reset.
  update_.erase = update_.erase || erase;
  schedulePaint();
}

void WindowBackend::validate(const RECT* area) {
  // The region is a single rectangle, so a partial validation cannot shrink it and leaves it
  // whole; only a null area, or one covering the bounds, clears it.
  if (area && !covers(*area, update_.bounds)) return;
  update_ = platform::UpdateRegion{};
}

platform::WindowSurface WindowBackend::surface() {
  return platform::WindowSurface{pixels_, image_.width(), image_.height(), image_.bytesPerLine()};
}

// SB_VERT uses the second slot; every other bar value uses the first.
platform::ScrollBarState WindowBackend::scrollBar(int bar) const { return bars_[bar == SB_VERT ? 1 : 0]; }

// The bar shows the runtime's state; its own signals stay quiet meanwhile, so
// that only the user's actions become scroll messages.
void WindowBackend::setScrollBar(int bar, const platform::ScrollBarState& state, bool redraw) {
  platform::ScrollBarState& kept = bars_[bar == SB_VERT ? 1 : 0];
  // The redraw count accumulates across calls; the caller's state never resets it.
  const int redraws = kept.redraws + (redraw ? 1 : 0);
  kept = state;
  kept.redraws = redraws;
  if (!owner_) return;
  QScrollBar* shown = owner_->scrollBar(bar);
  const QSignalBlocker quiet(shown);
  if (state.visible) {
    shown->setRange(state.minimum, state.maximum);
    // The page step is the surface's extent along the bar in device pixels, at least 1 even for an
    // empty surface.
    shown->setPageStep(std::max(1, bar == SB_VERT ? image_.height() : image_.width()));
    shown->setValue(state.position);
  }
  if (shown->isVisibleTo(owner_) != state.visible) shown->setVisible(state.visible);
}

void WindowBackend::surfaceDrawn(const RECT* area) {
  if (!owner_) return;
  if (!area) {
    owner_->clientArea()->update();
    return;
  }
  // The area is given in device pixels, but Qt updates in logical ones.
  owner_->clientArea()->update(logicalRect(*area));
}

void WindowBackend::setCursor(int shape) {
  if (owner_) owner_->clientArea()->setCursor(qtCursor(shape));
}

POINT WindowBackend::screenOrigin() const {
  if (!owner_) return POINT{0, 0};
  const QPoint global = owner_->clientArea()->mapToGlobal(QPoint(0, 0));
  const qreal ratio = owner_->clientArea()->devicePixelRatioF();
  // The client's global origin is in logical pixels; multiplying by the ratio and rounding turns
  // (100, 50) at ratio 1.5 into (150, 75).
  return POINT{static_cast<LONG>(std::lround(global.x() * ratio)), static_cast<LONG>(std::lround(global.y() * ratio))};
}

std::optional<UINT> WindowBackend::trackPopupMenu(const platform::PopupMenu& menu) {
  if (!owner_) return std::nullopt;
  return execPopupMenu(menu, owner_->clientArea()->devicePixelRatioF(), owner_->clientArea());
}

QRect WindowBackend::logicalRect(const RECT& area) const {
  const qreal ratio = image_.devicePixelRatio();
  // Left and top round down, right and bottom round up, so the logical rect covers every device
  // pixel: at ratio 2, {3,3,7,7} becomes QRect(1, 1, 3, 3). The surface's ratio is used here, not
  // the widget's.
  const int left = static_cast<int>(std::floor(area.left / ratio));
  const int top = static_cast<int>(std::floor(area.top / ratio));
  const int right = static_cast<int>(std::ceil(area.right / ratio));
  const int bottom = static_cast<int>(std::ceil(area.bottom / ratio));
  return QRect(left, top, right - left, bottom - top);
}

// As Windows makes WM_PAINT when nothing else is queued, the paint is a
// posted event of low priority; it runs outside Qt's own painting, so that
// the handler may fire events whose handlers pump messages.
void WindowBackend::schedulePaint() {
  // Only one paint event is posted at a time; later invalidations only widen the region that paint
  // will cover.
  if (paintPosted_ || !owner_) return;
  paintPosted_ = true;
  QCoreApplication::postEvent(owner_->clientArea(), new QEvent(ClientArea::PAINT_EVENT), Qt::LowEventPriority);
}

void WindowBackend::deliverPaint() {
  // Cleared first, so an invalidate made by the handler during this paint posts a new event.
  paintPosted_ = false;
  // A validate made since the post can leave nothing to paint.
  if (!owner_ || !update_.pending) return;
  {
    const PaintDepth depth(paintDepth_);
    owner_->deliver(WM_PAINT, 0, 0);
  }
  // Only the outermost paint applies a waiting resize. owner_ is checked again because the handler
  // may have detached the backend.
  if (paintDepth_ == 0 && owner_ && wantedSize_ != image_.size()) applySurfaceSize();
}

void WindowBackend::resizeSurface(QSize devicePixels, qreal devicePixelRatio) {
  // Negative sizes are clamped to zero.
  wantedSize_ = devicePixels.expandedTo(QSize(0, 0));
  wantedRatio_ = devicePixelRatio;
  if (paintDepth_ == 0) applySurfaceSize();
}

void WindowBackend::applySurfaceSize() {
  // A change of ratio alone also makes a new surface.
  if (wantedSize_ == image_.size() && wantedRatio_ == image_.devicePixelRatio()) return;
  QImage fresh(wantedSize_, QImage::Format_RGB32);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // The new surface starts in the system window colour.
  fresh.fill(qRgb(GetRValue(window), GetGValue(window), GetBValue(window)));
  fresh.setDevicePixelRatio(wantedRatio_);
  image_ = std::move(fresh);
  // A zero-size image has no bits, so the pointer is null.
  pixels_ = image_.isNull() ? nullptr : image_.bits();
  // The old region describes the old surface, so it is dropped and the whole new surface
  // invalidated with erase. This posts a paint before WM_SIZE is sent.
  update_ = platform::UpdateRegion{};
  invalidate(nullptr, true);
  if (owner_) owner_->deliver(WM_SIZE, 0, MAKELPARAM(image_.width(), image_.height()));
}

}  // namespace quorlin::qt
