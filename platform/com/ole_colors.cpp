// OLE colour translation: RGB values, system colours and palette colours.
#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/user.h"

extern "C" HRESULT WINAPI OleTranslateColor(OLE_COLOR colour, HPALETTE, COLORREF* result) {
  constexpr OLE_COLOR SYSTEM_COLOR_FLAG = 0x80000000u;
  COLORREF translated = 0;
  switch (colour >> 24) {
    case 0x00:  // an RGB value
    case 0x01:  // a palette index
    case 0x02:  // a palette-relative RGB value
      translated = colour;
      break;
    case SYSTEM_COLOR_FLAG >> 24: {
      const OLE_COLOR index = colour & 0xFFFFFFu;
      if (index >= static_cast<OLE_COLOR>(QUORLIN_SYSTEM_COLOR_COUNT)) return E_INVALIDARG;
      translated = GetSysColor(static_cast<int>(index));
      break;
    }
    default: return E_INVALIDARG;
  }
  if (result) *result = translated;
  return S_OK;
}
