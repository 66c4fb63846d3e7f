// The property frame, the modal window that shows an object's property
// pages. The runtime's user-interface layer has no frame to show yet, so
// the call reports that plainly instead of pretending to have shown one.
#include "quorlin/platform/ole.h"

extern "C" {

HRESULT WINAPI OleCreatePropertyFrame(HWND, UINT, UINT, const char*, ULONG objectCount,
                                      IUnknown** objects, ULONG pageCount, const CLSID* pages,
                                      LCID) {
  if ((objectCount && !objects) || (pageCount && !pages)) return E_INVALIDARG;
  for (ULONG i = 0; i < objectCount; ++i)
    if (!objects[i]) return E_INVALIDARG;
  return E_NOTIMPL;
}

}  // extern "C"
