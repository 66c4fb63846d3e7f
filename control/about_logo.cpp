// The maker's logo, bitmap 203, shown by the About box's picture: a sheet
// with its corner turned under a viewing lens, above the "Quorlin"
// wordmark. It is drawn when loaded, so it needs no picture file.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quorlin/platform/gdi.h"
#include "quorlin/platform/resources.h"

namespace {

constexpr UINT IDB_LOGO = 203;
constexpr int LOGO_WIDTH = 48;
constexpr int LOGO_HEIGHT = 30;

constexpr COLORREF INK = RGB(0x1F, 0x3A, 0x5F);
constexpr COLORREF SHEET_EDGE = RGB(0x6B, 0x7C, 0x93);
constexpr COLORREF SHEET_LINE = RGB(0xB8, 0xC4, 0xD4);
constexpr COLORREF LENS = RGB(0x00, 0x8C, 0x9E);
constexpr COLORREF GLASS = RGB(0xE6, 0xF6, 0xF8);

COLORREF blend(COLORREF under, COLORREF over, double cover) {
  const auto mix = [cover](BYTE a, BYTE b) { return static_cast<BYTE>(std::lround(a + (b - a) * cover)); };
  return RGB(mix(GetRValue(under), GetRValue(over)), mix(GetGValue(under), GetGValue(over)),
             mix(GetBValue(under), GetBValue(over)));
}

void line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  const HPEN pen = CreatePen(PS_SOLID, 1, colour);
  const HGDIOBJ previous = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, previous);
  DeleteObject(pen);
}

// The sheet: an outline whose top right corner is folded down.
void paintSheet(HDC dc) {
  constexpr int left = 9, top = 0, right = 25, bottom = 17, fold = 5;
  line(dc, left, top, right - fold, top, SHEET_EDGE);
  line(dc, right - fold, top, right, top + fold, SHEET_EDGE);
  line(dc, right, top + fold, right, bottom, SHEET_EDGE);
  line(dc, right, bottom, left, bottom, SHEET_EDGE);
  line(dc, left, bottom, left, top, SHEET_EDGE);
  line(dc, right - fold, top, right - fold, top + fold, SHEET_EDGE);
  line(dc, right - fold, top + fold, right, top + fold, SHEET_EDGE);
  for (int y = top + 4; y < bottom - 2; y += 3) {
    const int end = y <= top + fold ? right - fold - 2 : right - 3;
    line(dc, left + 3, y, end, y, SHEET_LINE);
  }
}

// The lens: glass that hides the sheet under it, an antialiased ring and a
// short handle, over the sheet's lower right.
void paintLens(HDC dc) {
  constexpr double cx = 27.0, cy = 11.0, radius = 5.5, half = 1.2;
  for (int y = 3; y < 20; ++y)
    for (int x = 19; x < 36; ++x) {
      const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double inside = std::clamp(radius + 0.5 - distance, 0.0, 1.0);
      if (inside > 0) SetPixel(dc, x, y, blend(GetPixel(dc, x, y), GLASS, inside));
      const double cover = std::clamp(half + 0.5 - std::abs(distance - radius), 0.0, 1.0);
      if (cover > 0) SetPixel(dc, x, y, blend(GetPixel(dc, x, y), LENS, cover));
    }
  for (int step = 0; step < 3; ++step) line(dc, 31 + step, 15, 35 + step, 19, INK);
}

void paintWordmark(HDC dc, int width, int height) {
  LOGFONTA face{};
  face.lfHeight = -10;
  face.lfWeight = FW_BOLD;
  std::snprintf(face.lfFaceName, sizeof face.lfFaceName, "%s", "Liberation Sans");
  const HFONT font = CreateFontIndirectA(&face);
  if (!font) return;
  const HGDIOBJ previous = SelectObject(dc, font);
  static constexpr char WORD[] = "Quorlin";
  SIZE extent{};
  GetTextExtentPoint32A(dc, WORD, 7, &extent);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, INK);
  TextOutA(dc, (width - extent.cx) / 2, height - extent.cy, WORD, 7);
  SelectObject(dc, previous);
  DeleteObject(font);
}

void paintLogo(HANDLE dc, int width, int height) {
  paintSheet(dc);
  paintLens(dc);
  paintWordmark(dc, width, height);
}

}  // namespace

QUORLIN_BITMAP_TABLE({IDB_LOGO, LOGO_WIDTH, LOGO_HEIGHT, paintLogo});
