/*
 * Builds a three-entry logical palette and checks how GetPaletteEntries counts and copies entries.
 * It also checks that memory-block calls refuse the palette handle, and that DeleteObject frees it
 * exactly once and brings the live GDI object count to zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quorlin/platform/gdi.h"
#include "quorlin/platform/kernel.h"

namespace {

TEST(GdiPalette, EntriesComeBackAndTheHandleIsAPaletteOnly) {
  // LOGPALETTE already holds one PALETTEENTRY, so two more give room for three.
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 3;
  for (int i = 0; i < 3; ++i)
    logical->palPalEntry[i] = {static_cast<BYTE>(i), static_cast<BYTE>(10 * i), 255, 0};
  const HPALETTE palette = CreatePalette(logical);
  ASSERT_NE(palette, 0u);
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
  PALETTEENTRY out[4] = {};
  EXPECT_EQ(GetPaletteEntries(palette, 1, 4, out), 2u);
  EXPECT_EQ(out[1].peGreen, 20);
  EXPECT_EQ(GlobalSize(palette), 0u);  // not a memory block
  EXPECT_EQ(GlobalFree(palette), palette);
  EXPECT_EQ(QuorlinLiveGdiObjects(), 1u);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_FALSE(DeleteObject(palette));
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
  EXPECT_EQ(QuorlinLiveGdiObjects(), 0u);
}

}  // namespace
