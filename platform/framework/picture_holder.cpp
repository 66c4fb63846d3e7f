// CPictureHolder: a bitmap owned through a picture object.
#include "quorlin/platform/framework.h"

namespace quorlin::framework {

// With transferOwnership the picture object takes over the bitmap and frees it on release; on
// failure picture_ keeps its previous picture.
bool CPictureHolder::CreateFromBitmap(HBITMAP bitmap, HPALETTE palette, bool transferOwnership) {
  PICTDESC description{sizeof(PICTDESC), PICTYPE_BITMAP, bitmap, palette};
  com::ComPtr<IPicture> made;
  if (FAILED(OleCreatePictureIndirect(&description, IID_IPicture, transferOwnership ? TRUE : FALSE,
                                      made.putVoid())))
    return false;
  picture_ = std::move(made);
  return true;
}

// Returns 0 when there is no picture or the handle cannot be read.
HBITMAP CPictureHolder::GetBitmap() const {
  OLE_HANDLE handle = 0;
  if (picture_) picture_->get_Handle(&handle);
  return handle;
}

com::ComPtr<IDispatch> CPictureHolder::GetPictureDispatch() const {
  return picture_.query<IDispatch>(IID_IPictureDisp);
}

// Stretches the whole bitmap into bounds; the stretch mode and the memory DC's previous object are
// restored before the DC is deleted.
void CPictureHolder::Render(HDC dc, const RECT& bounds) const {
  const HBITMAP bitmap = GetBitmap();
  BITMAP info{};
  if (!bitmap || GetObjectA(bitmap, sizeof info, &info) != sizeof info) return;
  const HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  // If the bitmap cannot be selected, nothing is drawn and only the DC is freed.
  const HGDIOBJ previous = SelectObject(source, bitmap);
  if (previous) {
    const int mode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SetStretchBltMode(dc, mode);
    SelectObject(source, previous);
  }
  DeleteDC(source);
}

}  // namespace quorlin::framework
