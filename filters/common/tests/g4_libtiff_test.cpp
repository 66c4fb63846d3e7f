// libtiff as the oracle: pictures it codes, and real Group 4 scans it
// decodes, must come back from the decoder line for line.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>

#include "g4_test_support.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using g4test::Picture;

struct PictureCase {
  const char* name;
  Picture picture;
};

TEST(G4Libtiff, PicturesComeBackAsCoded) {
  // Each picture is coded by libtiff in both fill orders and must decode to its own runs. The
  // cases cover 1-pixel sizes, the widest allowed tile and runs of every length.
  const PictureCase cases[] = {
      {"one pixel", g4test::noisePicture(1, 1, 1, 100)},
      {"one column", g4test::noisePicture(1, 300, 2, 50)},
      {"one line", g4test::drawingPicture(4000, 1, 3)},
      {"tile of a drawing", g4test::drawingPicture(512, 512, 4)},
      {"odd-sized drawing", g4test::drawingPicture(1001, 333, 5)},
      {"runs of every length", g4test::runLengthPicture(6000, 40)},
      {"widest tile, checkered", g4test::noisePicture(G4_MAX_TILE_WIDTH, 6, 6, 50)},
      {"widest tile, black", g4test::noisePicture(G4_MAX_TILE_WIDTH, 3, 7, 100)},
      {"dense noise", g4test::noisePicture(333, 200, 8, 50)},
  };
  for (const PictureCase& c : cases) {
    for (BitOrder order : {BitOrder::MostSignificantFirst, BitOrder::LeastSignificantFirst}) {
      const auto coded = g4test::encodeWithLibtiff(c.picture, order);
      EXPECT_EQ(g4test::decodeTile(coded, c.picture.width, c.picture.height, order),
                g4test::runsOf(c.picture))
          << c.name;
    }
  }
}

TEST(G4Libtiff, CheckerboardFillsTheLineList) {
  Picture picture(G4_MAX_TILE_WIDTH, 4);
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x) picture.at(x, y) = (x + y) % 2;
  const auto coded = g4test::encodeWithLibtiff(picture, BitOrder::MostSignificantFirst);
  EXPECT_EQ(g4test::decodeTile(coded, picture.width, picture.height), g4test::runsOf(picture));
}

// Each strip or tile of a real scan, raw, against libtiff's decoding of it.
void expectScanDecodesLikeLibtiff(const std::string& name) {
  const std::string path = quorlin::testing::testDataDir() + "/g4/" + name;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr) << path;
  uint32_t width = 0, length = 0;
  // MSB2LSB is the TIFF default. TIFFGetFieldDefaulted supplies it when the file has no fill-order
  // tag.
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
  const BitOrder order = fillOrder == FILLORDER_LSB2MSB ? BitOrder::LeastSignificantFirst
                                                        : BitOrder::MostSignificantFirst;
  const bool tiled = TIFFIsTiled(tiff);
  // A strip is as wide as the image. Rows per strip can default to a value far above the image
  // length, so it is clamped to the length.
  uint32_t pieceWidth = width, pieceHeight = length;
  if (tiled) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &pieceWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &pieceHeight);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &pieceHeight);
    pieceHeight = std::min(pieceHeight, length);
  }
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t* rawSizes = nullptr;
  // Reads the byte count of every strip or tile, which gives how much raw coded data to read for
  // each one.
  TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &rawSizes);
  ASSERT_NE(rawSizes, nullptr);
  for (uint32_t piece = 0; piece < pieces; ++piece) {
    // A last strip may hold fewer lines.
    const uint32_t lines = tiled ? pieceHeight : std::min(pieceHeight, length - piece * pieceHeight);
    std::vector<uint8_t> raw(rawSizes[piece]);
    // Packed rows at (width + 7) / 8 bytes each, sized for a full piece even when the last strip
    // is shorter.
    std::vector<uint8_t> pixels(size_t((pieceWidth + 7) / 8) * pieceHeight);
    if (tiled) {
      // The raw read must return every stored byte, or the decoder would be fed a shorter tile
      // than libtiff decoded.
      ASSERT_EQ(TIFFReadRawTile(tiff, piece, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
      ASSERT_GT(TIFFReadEncodedTile(tiff, piece, pixels.data(), tmsize_t(pixels.size())), 0);
    } else {
      ASSERT_EQ(TIFFReadRawStrip(tiff, piece, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
      ASSERT_GT(TIFFReadEncodedStrip(tiff, piece, pixels.data(), tmsize_t(pixels.size())), 0);
    }
    // Only the lines the piece really holds are compared, since a tile's bottom rows may lie past
    // the image.
    EXPECT_EQ(g4test::decodeTile(raw, int32_t(pieceWidth), int32_t(lines), order),
              g4test::runsOfPackedRows(pixels, int32_t(pieceWidth), int32_t(lines)))
        << name << " piece " << piece;
  }
  TIFFClose(tiff);
}

TEST(G4Libtiff, RealScansDecodeLikeLibtiff) {
  for (const char* name : {"libtiff_testfax4.tiff", "bitmiracle_CCITT_1.TIF",
                           "bitmiracle_CCITT-bounds.tif", "pillow_g4-fillorder-test.tif",
                           "bitmiracle_tiger-minisblack-tile-01_g4.tif"}) {
    expectScanDecodesLikeLibtiff(name);
  }
}

}  // namespace
