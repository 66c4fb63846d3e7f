/*
 * Saves bitmaps with QuorlinSaveBitmapPng and reads them back through libpng's simplified API. A
 * 32-bit canvas must come back as plain RGB matching every pixel, and a 1-bit bitmap as a
 * two-entry colour-mapped PNG. Each failing save must return false and leave no file.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gdi_test_canvas.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using quorlin::gdi_testing::TestCanvas;

struct DecodedPng {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  bool colourMapped = false;
  png_uint_32 colourMapEntries = 0;
  std::vector<uint8_t> rgb;
};

// Reads a PNG back with libpng, as RGB bytes.
DecodedPng readPng(const std::string& path) {
  DecodedPng decoded;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // If the header cannot be read, ok stays false and the caller's ASSERT stops the test.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.colourMapped = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  decoded.colourMapEntries = image.colormap_entries;
  // Asking for RGB after the header is read makes libpng expand a colour-mapped file too, so both
  // tests read three bytes a pixel; the colour-map facts are taken before this.
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  decoded.ok = png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return decoded;
}

TEST(GdiPng, ColourBitmapComesBackAsTheSameRgbPixels) {
  quorlin::testing::TempDir dir;
  TestCanvas canvas(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) canvas.at(x, y) = static_cast<uint32_t>(x * 0x250000 + y * 0x3100 + x * y);
  const std::string path = dir.file("colour.png");
  ASSERT_TRUE(QuorlinSaveBitmapPng(canvas.bitmap(), path.c_str()));
  const DecodedPng png = readPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 7u);
  EXPECT_EQ(png.height, 5u);
  EXPECT_FALSE(png.colourMapped);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const uint8_t* p = &png.rgb[3 * (y * 7 + x)];
      EXPECT_EQ(static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]), canvas.at(x, y));
    }
}

TEST(GdiPng, MonochromeBitmapIsATwoColourPalettePng) {
  quorlin::testing::TempDir dir;
  // 9 wide, rows padded to 2 bytes; 1 bits are white.
  const uint8_t rows[4] = {0x80, 0, 0x40, 0};
  const HBITMAP filled = CreateBitmap(9, 2, 1, 1, rows);
  ASSERT_NE(filled, 0u);
  const std::string path = dir.file("mono.png");
  ASSERT_TRUE(QuorlinSaveBitmapPng(filled, path.c_str()));
  const DecodedPng png = readPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(png.colourMapped);
  EXPECT_EQ(png.colourMapEntries, 2u);
  std::string picture;
  // Pixel i of the 9x2 image starts at byte 3*i, so 18 pixels cover both rows, with white shown as
  // '.'.
  for (size_t i = 0; i < 18; ++i) picture += png.rgb[3 * i] == 255 ? '.' : '#';
  EXPECT_EQ(picture, ".########" "#.#######");
  DeleteObject(filled);
}

TEST(GdiPng, FailuresLeaveNoFileBehind) {
  quorlin::testing::TempDir dir;
  TestCanvas canvas(2, 2);
  const std::string missingFolder = dir.file("no/such.png");
  EXPECT_FALSE(QuorlinSaveBitmapPng(canvas.bitmap(), missingFolder.c_str()));
  EXPECT_FALSE(QuorlinSaveBitmapPng(canvas.dc(), dir.file("x.png").c_str()));
  EXPECT_FALSE(QuorlinSaveBitmapPng(canvas.bitmap(), nullptr));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
