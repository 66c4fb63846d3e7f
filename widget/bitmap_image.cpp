/*
 * Copies a runtime bitmap's pixels into a new QImage of Format_RGB32 by having QuorlinGetDIBits
 * write a 32-bit top-down DIB straight into the image's buffer; any failure gives a null image.
 */
#include "bitmap_image.h"

#include "quorlin/platform/unique_handles.h"

namespace quorlin::widget {
namespace {

void deleteDC(HANDLE dc) { DeleteDC(dc); }

}  // namespace

QImage imageOfBitmap(HBITMAP bitmap) {
  BITMAP info{};
  // A handle that is not a bitmap, or a zero or negative size, yields a null image.
  if (GetObjectA(bitmap, sizeof info, &info) != sizeof info || info.bmWidth <= 0 || info.bmHeight <= 0)
    return {};
  QImage image(info.bmWidth, info.bmHeight, QImage::Format_RGB32);
  if (image.isNull()) return {};
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof request.bmiHeader;
  request.bmiHeader.biWidth = info.bmWidth;
  request.bmiHeader.biHeight = -info.bmHeight;  // top-down, as QImage keeps rows
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  const UniqueHandle<deleteDC> dc(CreateCompatibleDC(0));
  const int rows = QuorlinGetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(info.bmHeight), image.bits(),
                                    static_cast<SIZE_T>(image.sizeInBytes()), &request, DIB_RGB_COLORS);
  // A partial copy fails too: 57 of 300 rows copied gives a null image.
  return rows == info.bmHeight ? image : QImage();
}

}  // namespace quorlin::widget
