// The runtime's GDI, with Win32 names: palettes and the common object calls.
#pragma once

#include "quorlin/platform/win_types.h"

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

// A logical palette: a header and palNumEntries entries (the array runs on
// past its declared single entry, as in Win32).
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(LOGPALETTE) == 8);

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60);

extern "C" {

QUORLIN_EXPORT HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
// With `entries` null, returns the palette's number of entries.
QUORLIN_EXPORT UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                             PALETTEENTRY* entries);
// Deletes any GDI object (palette, bitmap, pen, brush, font).
QUORLIN_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ object);

// Live GDI objects of every kind, for leak checks.
QUORLIN_EXPORT SIZE_T WINAPI QuorlinLiveGdiObjects();

}  // extern "C"
