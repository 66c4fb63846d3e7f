// A runtime bitmap as a QImage.
#pragma once

#include <QImage>

#include "quorlin/platform/gdi.h"

namespace quorlin::widget {

// A copy of the bitmap's pixels (Format_RGB32); a null image when the
// handle is not a bitmap.
QImage imageOfBitmap(HBITMAP bitmap);

}  // namespace quorlin::widget
