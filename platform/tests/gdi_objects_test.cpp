/*
 * Tests GDI object lifetimes and argument checks. It covers SelectObject returning the previous
 * object, refusal to delete selected objects, stale handles, stock objects that are never freed
 * and do not change QuorlinLiveGdiObjects, bitmaps that only one DC may hold at a time, and SaveDC
 * and RestoreDC, including bitmaps kept in saved states. It also covers palette selection, refused
 * sizes and kinds, and surface DCs that write into the caller's own pixel buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quorlin/platform/gdi.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/surface_dc.h"

namespace {

TEST(GdiObjects, SelectReturnsThePreviousObjectAndSelectedObjectsAreNotDeleted) {
  const HDC dc = CreateCompatibleDC(0);
  ASSERT_NE(dc, 0u);
  const HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
  const HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  // A fresh DC starts with BLACK_PEN and WHITE_BRUSH.
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  // Deleting an object that is still selected fails, but the object stays valid and describable.
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(brush));
  LOGPEN described{};
  EXPECT_EQ(GetObjectA(pen, sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(described.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(described.lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
  EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  // After a successful delete the handle is stale: deleting it again fails, and selecting it
  // returns 0.
  EXPECT_FALSE(DeleteObject(pen));  // stale
  EXPECT_EQ(SelectObject(dc, pen), 0u);
  EXPECT_TRUE(DeleteDC(dc));
  // A deleted DC can neither be deleted again nor receive selections.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), 0u);
}

TEST(GdiObjects, StockObjectsAreNeverFreedNorCounted) {
  const SIZE_T live = QuorlinLiveGdiObjects();
  for (int index : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, BLACK_PEN, WHITE_PEN, NULL_PEN,
                    DEFAULT_PALETTE, SYSTEM_FONT, ANSI_FIXED_FONT}) {
    const HGDIOBJ stock = GetStockObject(index);
    ASSERT_NE(stock, 0u) << index;
    // DeleteObject reports success on stock objects, yet GetStockObject hands back the same
    // handle, and it still describes itself.
    EXPECT_TRUE(DeleteObject(stock)) << index;
    EXPECT_EQ(GetStockObject(index), stock);
    EXPECT_GT(GetObjectA(stock, 0, nullptr), 0) << index;
  }
  // Index 9 and -1 have no stock object.
  EXPECT_EQ(GetStockObject(9), 0u);
  EXPECT_EQ(GetStockObject(-1), 0u);
  EXPECT_EQ(QuorlinLiveGdiObjects(), live);
  // With count 0 and no buffer, GetPaletteEntries returns the size of the default palette, 20.
  EXPECT_EQ(GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 0, nullptr), 20u);
}

TEST(GdiObjects, ABitmapLivesInOneDeviceContextAtATime) {
  const HDC first = CreateCompatibleDC(0);
  const HDC second = CreateCompatibleDC(first);
  const HBITMAP bitmap = CreateCompatibleBitmap(first, 20, 10);
  ASSERT_NE(bitmap, 0u);
  // Device caps follow the selected bitmap: a fresh memory DC holds a 1 x 1, 1-bit default bitmap.
  EXPECT_EQ(GetDeviceCaps(first, HORZRES), 1);  // the 1 x 1 default bitmap
  const HGDIOBJ defaultBitmap = SelectObject(first, bitmap);
  BITMAP described{};
  ASSERT_EQ(GetObjectA(defaultBitmap, sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(described.bmWidth, 1);
  EXPECT_EQ(described.bmBitsPixel, 1);
  EXPECT_EQ(GetDeviceCaps(first, HORZRES), 20);
  EXPECT_EQ(GetDeviceCaps(first, VERTRES), 10);
  EXPECT_EQ(GetDeviceCaps(first, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(first, LOGPIXELSY), 96);
  // While first holds the bitmap, second cannot select it and the bitmap cannot be deleted.
  EXPECT_EQ(SelectObject(second, bitmap), 0u);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(SelectObject(first, defaultBitmap), bitmap);
  EXPECT_NE(SelectObject(second, bitmap), 0u);
  // Deleting the DC lets the bitmap go; the bitmap itself stays the caller's.
  EXPECT_TRUE(DeleteDC(second));
  ASSERT_EQ(GetObjectA(bitmap, sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(described.bmWidth, 20);
  EXPECT_EQ(described.bmBitsPixel, 32);
  // A compatible bitmap is 32 bits deep, so 20 pixels take 80 bytes per row.
  EXPECT_EQ(described.bmWidthBytes, 80);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(first));
}

TEST(GdiObjects, SaveAndRestoreBringBackObjectsColoursAndModes) {
  const HDC dc = CreateCompatibleDC(0);
  const HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
  // Save levels count from 1.
  const int level = SaveDC(dc);
  EXPECT_EQ(level, 1);
  SelectObject(dc, pen);
  SetBkColor(dc, RGB(1, 1, 1));
  SetROP2(dc, R2_NOTXORPEN);
  SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
  EXPECT_EQ(SaveDC(dc), 2);
  // -1 restores the latest save, level 2, which already held the pen. Restoring level 1 then
  // brings back the defaults and leaves no saved state.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetTextAlign(dc), TA_LEFT | TA_TOP);
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more

  // A bitmap kept in a saved state may be selected again by the same DC only.
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  const HDC other = CreateCompatibleDC(0);
  const HGDIOBJ defaultBitmap = SelectObject(dc, bitmap);
  // The saved state still refers to the bitmap. Another DC is refused it, but the same DC may
  // select it again.
  SaveDC(dc);
  SelectObject(dc, defaultBitmap);
  EXPECT_EQ(SelectObject(other, bitmap), 0u);
  EXPECT_EQ(SelectObject(dc, bitmap), defaultBitmap);
  EXPECT_TRUE(RestoreDC(dc, -1));
  // Restoring put the bitmap back, so selecting the default returns it.
  EXPECT_EQ(SelectObject(dc, defaultBitmap), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjects, WrongKindsAndAbsurdSizesAreRefused) {
  const HDC dc = CreateCompatibleDC(0);
  // LOGPALETTE already holds one entry, so one more PALETTEENTRY makes room for two.
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 2;
  logical->palPalEntry[0] = {0, 0, 0, 0};
  logical->palPalEntry[1] = {255, 255, 255, 0};
  const HPALETTE palette = CreatePalette(logical);
  EXPECT_EQ(SelectObject(dc, palette), 0u);  // palettes go through SelectPalette
  EXPECT_EQ(SelectPalette(dc, palette, FALSE), GetStockObject(DEFAULT_PALETTE));
  // Realizing maps both entries of the selected palette.
  EXPECT_EQ(RealizePalette(dc), 2u);
  EXPECT_FALSE(DeleteObject(palette));
  EXPECT_EQ(SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE), palette);
  // (200, 220, 180) is nearer white, entry 1, than black.
  EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(200, 220, 180)), 1u);
  EXPECT_TRUE(DeleteObject(palette));
  // A DC handle is not a selectable object.
  EXPECT_EQ(SelectObject(dc, dc), 0u);

  // Zero, negative and oversized dimensions are refused, as is a null DC. 60000 x 60000 stays
  // under the per-dimension limit but exceeds the byte limit.
  EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 10), 0u);
  EXPECT_EQ(CreateCompatibleBitmap(dc, -5, 10), 0u);
  EXPECT_EQ(CreateCompatibleBitmap(dc, QUORLIN_MAX_BITMAP_DIMENSION + 1, 1), 0u);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 60000, 60000), 0u);  // past the byte limit
  EXPECT_EQ(CreateCompatibleBitmap(0, 10, 10), 0u);
  // An 8-bit CreateBitmap, a pen 100000 pixels wide and a font of height INT32_MIN are all
  // refused.
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), 0u);
  EXPECT_EQ(CreatePen(PS_SOLID, 100000, 0), 0u);
  LOGFONTA huge{};
  huge.lfHeight = INT32_MIN;
  EXPECT_EQ(CreateFontIndirectA(&huge), 0u);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjects, SurfaceDeviceContextDrawsIntoTheCallersPixelsOnly) {
  std::vector<uint32_t> pixels(4 * 3, 0xFFFFFF);
  // The stride is in bytes. It must be at least width * 4 = 16 and a multiple of 4.
  EXPECT_EQ(quorlin::platform::createSurfaceDC(nullptr, 4, 3, 16), 0u);
  EXPECT_EQ(quorlin::platform::createSurfaceDC(pixels.data(), 4, 3, 12), 0u);  // stride too small
  EXPECT_EQ(quorlin::platform::createSurfaceDC(pixels.data(), 4, 3, 18), 0u);  // not whole pixels
  const HDC dc = quorlin::platform::createSurfaceDC(pixels.data(), 4, 3, 16);
  ASSERT_NE(dc, 0u);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  // A surface DC takes no bitmap selection.
  EXPECT_EQ(SelectObject(dc, bitmap), 0u);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4);
  EXPECT_EQ(SetPixel(dc, 3, 2, RGB(0x11, 0x22, 0x33)), RGB(0x11, 0x22, 0x33));
  // The surface DC writes pixel (3, 2) straight into the caller's buffer at 2 * 4 + 3, in 0xRRGGBB
  // order.
  EXPECT_EQ(pixels[2 * 4 + 3], 0x112233u);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
