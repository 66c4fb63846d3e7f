/*
 * Draws the magnifier lazily: follow and refresh only schedule draw on a single-shot timer, with
 * drawPending_ folding repeated requests into one. draw asks the viewer's RenderLens for a square
 * bitmap around the centre, copies it into picture_ and deletes the bitmap; paintEvent then paints
 * that copy inside a highlight frame.
 */
#include "quorlin_lens.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

#include "bitmap_image.h"

QuorlinLens::QuorlinLens(QWidget* clientArea, IQuorlinViewer* viewer) : QWidget(clientArea), viewer_(viewer) {
  // Pointer events fall through to the client area, whose event filter keeps moving the lens.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(SIZE, SIZE);
  hide();
}

void QuorlinLens::follow(QPoint point) {
  centre_ = point;
  move(point - QPoint(SIZE / 2, SIZE / 2));
  refresh();
}

void QuorlinLens::refresh(int delayMs) {
  if (drawPending_) return;
  drawPending_ = true;
  QTimer::singleShot(delayMs, this, [this] { draw(); });
}

// The engine's progress events may let the pointer move on while the lens
// is drawn; a move then, or a control busy with its paint, draws it again
// a moment later.
void QuorlinLens::draw() {
  drawPending_ = false;
  if (drawing_) {
    refresh(RETRY_MS);
    return;
  }
  const QPoint centre = centre_;
  const qreal ratio = devicePixelRatioF();
  // At ratio 1.5 the 300-pixel lens asks for 450 device pixels, shown again at 300 by
  // setDevicePixelRatio.
  const int size = static_cast<int>(std::lround(SIZE * ratio));
  HBITMAP bitmap = 0;
  drawing_ = true;
  const HRESULT drawn = viewer_ ? viewer_->RenderLens(static_cast<int32_t>(std::floor(centre.x() * ratio)),
                                                      static_cast<int32_t>(std::floor(centre.y() * ratio)),
                                                      size, FACTOR, &bitmap)
                                : E_FAIL;
  drawing_ = false;
  if (drawn == E_VIEWER_BUSY) {
    refresh(RETRY_MS);
    return;
  }
  if (FAILED(drawn)) {
    hide();
    return;
  }
  picture_ = quorlin::widget::imageOfBitmap(bitmap);
  // The pixels are already copied, so the bitmap is deleted at once; the lens never holds a handle
  // between drawings.
  DeleteObject(bitmap);
  if (centre != centre_) refresh();
  picture_.setDevicePixelRatio(ratio);
  show();
  raise();
  update();
}

void QuorlinLens::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), picture_);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
