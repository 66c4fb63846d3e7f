// The runtime's side of a ControlWindow: the update region, the surface,
// the scroll bars' state and the cursor, kept where the runtime reads them;
// the widgets only show them.
#pragma once

#include <QImage>
#include <QPointer>

#include "quorlin/qt/control_window.h"

namespace quorlin::qt {

class WindowBackend final : public platform::Window {
 public:
  explicit WindowBackend(ControlWindow& owner);
  // The widget is going away: from now on nothing reaches Qt.
  void detach() { owner_ = nullptr; }

  RECT clientRect() const override { return RECT{0, 0, image_.width(), image_.height()}; }
  void invalidate(const RECT* area, bool erase) override;
  void validate(const RECT* area) override;
  platform::UpdateRegion updateRegion() const override { return update_; }
  platform::WindowSurface surface() override;
  platform::ScrollBarState scrollBar(int bar) const override;
  void setScrollBar(int bar, const platform::ScrollBarState& state, bool redraw) override;
  void surfaceDrawn(const RECT* area) override;
  void setCursor(int shape) override;
  // In device pixels, as the client area's input arrives.
  POINT screenOrigin() const override;
  // A real QMenu at the point.
  std::optional<UINT> trackPopupMenu(const platform::PopupMenu& menu) override;

  const QImage& image() const { return image_; }
  // The client area has this many device pixels now. While a paint runs the
  // surface keeps its size (its device contexts point into it) and the
  // change waits for the paint's end. A new surface invalidates the window
  // and the handler gets WM_SIZE.
  void resizeSurface(QSize devicePixels, qreal devicePixelRatio);
  // The posted paint: WM_PAINT when the update region is not empty.
  void deliverPaint();

 private:
  void schedulePaint();
  void applySurfaceSize();
  QRect logicalRect(const RECT& area) const;

  ControlWindow* owner_;
  QImage image_;
  uchar* pixels_ = nullptr;  // taken once per surface, so that no copy detaches it
  QSize wantedSize_;
  qreal wantedRatio_ = 1.0;
  platform::UpdateRegion update_;
  platform::ScrollBarState bars_[2];
  bool paintPosted_ = false;
  int paintDepth_ = 0;
};

}  // namespace quorlin::qt
