// The magnifier of QuorlinWidget: a square lens over the client area that
// follows the pointer and shows the page around it at three times the view's
// scale, drawn by the engine through the control's viewer interface.
#pragma once

#include <QImage>
#include <QWidget>

#include "quorlin/control/viewer.h"

class QuorlinLens final : public QWidget {
 public:
  static constexpr int SIZE = 300;  // device-independent pixels
  static constexpr double FACTOR = 3.0;

  // `clientArea` is the widget the lens floats over and follows the pointer in.
  QuorlinLens(QWidget* clientArea, IQuorlinViewer* viewer);
  // Centres the lens on `point` of the client area and draws it anew (at
  // the event loop's next turn, so that quick moves make one drawing).
  void follow(QPoint point);
  // Draws again where it is (the view changed under it), after `delayMs`.
  void refresh(int delayMs = 0);
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void draw();

  IQuorlinViewer* viewer_;  // the control's; it outlives the lens
  QPoint centre_;
  QImage picture_;
  static constexpr int RETRY_MS = 20;
  bool drawPending_ = false;
  bool drawing_ = false;
};
