// The runtime's GDI, with Win32 names and semantics: device contexts over
// 32-bit pixel buffers, bitmaps and DIB sections, palettes, pens, brushes,
// blits, device-independent bitmap conversion and FreeType text.
//
// Pixels of 32-bit surfaces are B, G, R, X bytes (one little-endian word
// 0x00RRGGBB), as in Win32 DIB sections; the X byte is written as 0.
// Where this runtime departs from Win32 the declaration says so.
#pragma once

#include "quorlin/platform/win_types.h"

using HDC = HANDLE;
using HBITMAP = HANDLE;
using HPEN = HANDLE;
using HBRUSH = HANDLE;
using HFONT = HANDLE;
using COLORREF = DWORD;
using ULONG_PTR = uintptr_t;

// ---- colours ----
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
         (static_cast<COLORREF>(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF colour) { return static_cast<BYTE>(colour); }
constexpr BYTE GetGValue(COLORREF colour) { return static_cast<BYTE>(colour >> 8); }
constexpr BYTE GetBValue(COLORREF colour) { return static_cast<BYTE>(colour >> 16); }
// An entry of the palette selected into the device context.
constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }
constexpr COLORREF PALETTERGB(BYTE red, BYTE green, BYTE blue) {
  return 0x02000000u | RGB(red, green, blue);
}

// ---- geometry ----
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16);

// ---- palettes ----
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

// ---- fonts ----
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr int LF_FACESIZE = 32;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;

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

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICA) == 56);

// tmPitchAndFamily bits; as in Win32, TMPF_FIXED_PITCH set means variable pitch.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// ---- pens and brushes ----
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;        // 18 pixels on, 6 off
constexpr int PS_DOT = 2;         // 3 on, 3 off
constexpr int PS_DASHDOT = 3;     // 9 on, 6 off, 3 on, 6 off
constexpr int PS_DASHDOTDOT = 4;  // 9 on, 3 off, 3 on, 3 off, 3 on, 3 off
constexpr int PS_NULL = 5;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 16);

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// ---- stock objects ----
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

// ---- object types (GetCurrentObject) ----
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_PAL = 5;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;

// ---- device context modes ----
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

// ---- ternary raster operations ----
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// ---- GetDeviceCaps indexes ----
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int DT_RASDISPLAY = 1;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// ---- bitmaps and device-independent bitmaps ----
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows stored top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The colour table (or, for BI_BITFIELDS after a 40-byte header, the three
// masks) runs on past the declared single entry, as in Win32.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44);

struct CIEXYZ {
  LONG ciexyzX;
  LONG ciexyzY;
  LONG ciexyzZ;
};
struct CIEXYZTRIPLE {
  CIEXYZ ciexyzRed;
  CIEXYZ ciexyzGreen;
  CIEXYZ ciexyzBlue;
};

struct BITMAPV4HEADER {
  DWORD bV4Size;
  LONG bV4Width;
  LONG bV4Height;
  WORD bV4Planes;
  WORD bV4BitCount;
  DWORD bV4V4Compression;
  DWORD bV4SizeImage;
  LONG bV4XPelsPerMeter;
  LONG bV4YPelsPerMeter;
  DWORD bV4ClrUsed;
  DWORD bV4ClrImportant;
  DWORD bV4RedMask;
  DWORD bV4GreenMask;
  DWORD bV4BlueMask;
  DWORD bV4AlphaMask;
  DWORD bV4CSType;
  CIEXYZTRIPLE bV4Endpoints;
  DWORD bV4GammaRed;
  DWORD bV4GammaGreen;
  DWORD bV4GammaBlue;
};
static_assert(sizeof(BITMAPV4HEADER) == 108);

struct BITMAPV5HEADER {
  BITMAPV4HEADER v4;
  DWORD bV5Intent;
  DWORD bV5ProfileData;
  DWORD bV5ProfileSize;
  DWORD bV5Reserved;
};
static_assert(sizeof(BITMAPV5HEADER) == 124);

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

// Named limits: a bitmap or surface is at most this wide and high, and its
// pixels take at most this many bytes.
constexpr LONG QUORLIN_MAX_BITMAP_DIMENSION = 65535;
constexpr SIZE_T QUORLIN_MAX_BITMAP_BYTES = SIZE_T{1} << 31;

extern "C" {

// ---- palettes ----
QUORLIN_EXPORT HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
// With `entries` null, returns the palette's number of entries.
QUORLIN_EXPORT UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                             PALETTEENTRY* entries);
// The entry closest to `colour` (squared RGB distance); CLR_INVALID for a bad handle.
QUORLIN_EXPORT UINT WINAPI GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
// Returns the previous palette; `forceBackground` is accepted and has no effect.
QUORLIN_EXPORT HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Surfaces are 32-bit, so realising maps nothing: returns the selected palette's
// entry count (Win32 returns the number of system-palette entries changed).
QUORLIN_EXPORT UINT WINAPI RealizePalette(HDC dc);

// ---- objects ----
// Deletes any GDI object (palette, bitmap, pen, brush, font). Stock objects:
// TRUE without effect. An object still selected into a device context (or in
// a state SaveDC kept) is refused: FALSE, and it stays valid.
QUORLIN_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ object);
// Stock objects are never freed and are not counted as live objects.
QUORLIN_EXPORT HGDIOBJ WINAPI GetStockObject(int index);
// Fills BITMAP (bitmaps), LOGPEN, LOGBRUSH, LOGFONTA, or a WORD entry count
// (palettes). With `buffer` null returns the size needed; else the bytes written.
QUORLIN_EXPORT int WINAPI GetObjectA(HGDIOBJ object, int bufferSize, void* buffer);
// Live GDI objects of every kind, for leak checks.
QUORLIN_EXPORT SIZE_T WINAPI QuorlinLiveGdiObjects();

QUORLIN_EXPORT HPEN WINAPI CreatePen(int style, int width, COLORREF colour);
QUORLIN_EXPORT HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
// lfHeight < 0: character (em) height in pixels; > 0: cell height; 0: a
// 16-pixel cell. lfEscapement and lfOrientation are not honoured.
QUORLIN_EXPORT HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);

// ---- device contexts ----
// A memory device context. Always 32 bits per pixel whatever `reference` is
// (0 or a live DC); it starts with a 1 x 1 monochrome default bitmap.
QUORLIN_EXPORT HDC WINAPI CreateCompatibleDC(HDC reference);
QUORLIN_EXPORT BOOL WINAPI DeleteDC(HDC dc);
// Selects a bitmap, pen, brush or font; returns the previous object of that
// kind, 0 on failure. A bitmap is selected into one DC at a time; a DC over
// an external surface takes no bitmap. Palettes go through SelectPalette.
QUORLIN_EXPORT HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
QUORLIN_EXPORT HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type);
// HORZRES/VERTRES: the size of the DC's surface (its selected bitmap), not of
// a screen. BITSPIXEL 32, PLANES 1, LOGPIXELSX/Y 96, SIZEPALETTE 0.
QUORLIN_EXPORT int WINAPI GetDeviceCaps(HDC dc, int index);
// Returns the new save level (from 1), 0 on failure.
QUORLIN_EXPORT int WINAPI SaveDC(HDC dc);
// `level` > 0: back to that level; < 0: that many levels back.
QUORLIN_EXPORT BOOL WINAPI RestoreDC(HDC dc, int level);

QUORLIN_EXPORT COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
QUORLIN_EXPORT COLORREF WINAPI GetBkColor(HDC dc);
QUORLIN_EXPORT int WINAPI SetBkMode(HDC dc, int mode);
QUORLIN_EXPORT int WINAPI GetBkMode(HDC dc);
QUORLIN_EXPORT COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
QUORLIN_EXPORT COLORREF WINAPI GetTextColor(HDC dc);
QUORLIN_EXPORT int WINAPI SetROP2(HDC dc, int mode);
QUORLIN_EXPORT int WINAPI GetROP2(HDC dc);
QUORLIN_EXPORT int WINAPI SetStretchBltMode(HDC dc, int mode);
QUORLIN_EXPORT int WINAPI GetStretchBltMode(HDC dc);
// TA_UPDATECP is not honoured. Returns the previous alignment, GDI_ERROR on failure.
QUORLIN_EXPORT UINT WINAPI SetTextAlign(HDC dc, UINT align);
QUORLIN_EXPORT UINT WINAPI GetTextAlign(HDC dc);

// ---- drawing (all clipped to the surface) ----
// Fills with the brush as PATCOPY, whatever the mix mode; right and bottom excluded.
QUORLIN_EXPORT int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Outline in the pen and interior in the brush, both in the mix mode; right
// and bottom excluded. With a null pen the filled area is one pixel smaller.
QUORLIN_EXPORT BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
QUORLIN_EXPORT BOOL WINAPI MoveToEx(HDC dc, int x, int y, POINT* previous);
QUORLIN_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC dc, POINT* position);
// From the current position to (x, y), end point excluded. Styled pens restart
// their pattern at each call and fill the gaps with the background colour when
// the background mode is OPAQUE. Pens wider than 1 are drawn solid, `width`
// pixels across the line's minor axis.
QUORLIN_EXPORT BOOL WINAPI LineTo(HDC dc, int x, int y);
// Returns the colour set, CLR_INVALID outside the surface.
QUORLIN_EXPORT COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF colour);
QUORLIN_EXPORT COLORREF WINAPI GetPixel(HDC dc, int x, int y);
QUORLIN_EXPORT BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// ---- bitmaps ----
// Always a 32-bit bitmap, whatever the DC's selected bitmap is (Win32 makes a
// monochrome bitmap for a memory DC that holds its default bitmap). Zero-filled.
QUORLIN_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
// planes 1 and 1 or 32 bits per pixel only. `bits` (may be null) holds rows
// top-down, each padded to a multiple of 2 bytes as Win32 lays them out.
QUORLIN_EXPORT HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                           const void* bits);
// 1, 8, 24 or 32 bits (BI_RGB, or BI_BITFIELDS with the 32-bit 0xFF0000,
// 0xFF00, 0xFF masks); DIB_RGB_COLORS only; `section` must be 0. Pixels are
// zero-filled and laid out as the header says (negative height: top-down).
QUORLIN_EXPORT HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage,
                                               void** bits, HANDLE section, DWORD offset);

// ---- blits ----
// Source pixels outside the source surface leave the destination unchanged.
// A monochrome bitmap (CreateBitmap, 1 bit) as the source of a colour
// destination gives the destination's text colour for 0 bits and background
// colour for 1 bits; a colour source into a monochrome bitmap gives white
// where the pixel equals the source DC's background colour, black elsewhere.
QUORLIN_EXPORT BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source,
                                  int sourceX, int sourceY, DWORD rop);
// Negative widths or heights mirror. COLORONCOLOR (and BLACKONWHITE,
// WHITEONBLACK) take the nearest pixel; HALFTONE averages the source pixels
// under each destination pixel.
QUORLIN_EXPORT BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC source,
                                      int sourceX, int sourceY, int sourceWidth,
                                      int sourceHeight, DWORD rop);
// From a DIB: 1, 4, 8, 16, 24 or 32 bits, BI_RGB or BI_BITFIELDS (masks after
// a 40-byte header, or inside a 52-, 56-, 108- or 124-byte header). sourceY
// counts from the bottom row of a bottom-up DIB, from the top of a top-down
// one, as in Win32. The info and bits sizes are worked out from the header;
// QuorlinStretchDIBits checks every read against the sizes the caller states.
// Returns the number of source lines, 0 on failure (GDI_ERROR is not used).
QUORLIN_EXPORT int WINAPI StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX,
                                        int sourceY, int sourceWidth, int sourceHeight,
                                        const void* bits, const BITMAPINFO* info, UINT usage,
                                        DWORD rop);
QUORLIN_EXPORT int WINAPI QuorlinStretchDIBits(HDC dc, int x, int y, int width, int height,
                                               int sourceX, int sourceY, int sourceWidth,
                                               int sourceHeight, const void* bits,
                                               SIZE_T bitsBytes, const BITMAPINFO* info,
                                               SIZE_T infoBytes, UINT usage, DWORD rop);

// ---- device-independent bitmap conversion ----
// A 32-bit bitmap of the header's size; with CBM_INIT its pixels come from
// `bits` as `info` describes them (the formats StretchDIBits takes).
QUORLIN_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init,
                                             const void* bits, const BITMAPINFO* info,
                                             UINT usage);
// biBitCount 0: fills the header with the bitmap's own format. Otherwise the
// header's width and height become the bitmap's (the height keeps the
// caller's sign), biSizeImage is filled and, for 1 and 8 bits, the whole
// colour table (2 or 256 entries; biClrUsed 0). For 8 bits the table is the
// palette selected into `dc`, or a 256-colour cube-and-grey table with the
// default palette; pixels take the nearest entry. Writes 1, 8, 24 or 32-bit
// rows, bottom-up unless the height is negative; `start` counts from the
// first row stored. With `bits` null only the header and table are filled.
// Returns the number of rows written (the bitmap's height when `bits` is
// null), 0 on failure.
QUORLIN_EXPORT int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits,
                                    BITMAPINFO* info, UINT usage);
// As GetDIBits, refusing to write more than `bitsBytes` bytes.
QUORLIN_EXPORT int WINAPI QuorlinGetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines,
                                           void* bits, SIZE_T bitsBytes, BITMAPINFO* info,
                                           UINT usage);

// ---- text ----
// `text` is 8-bit Windows-1252; reference point per SetTextAlign; the text
// colour blends over the surface by each glyph's grey coverage; OPAQUE fills
// the text's cell with the background colour first.
QUORLIN_EXPORT BOOL WINAPI TextOutA(HDC dc, int x, int y, const char* text, int count);
QUORLIN_EXPORT BOOL WINAPI GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);
QUORLIN_EXPORT BOOL WINAPI GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

// ---- PNG for hosts ----
// 1-bit bitmaps become 1-bit palette PNGs, 8-bit DIB sections 8-bit palette
// PNGs, all others 8-bit RGB. TRUE when the file is written.
QUORLIN_EXPORT BOOL WINAPI QuorlinSaveBitmapPng(HBITMAP bitmap, const char* path);

}  // extern "C"
