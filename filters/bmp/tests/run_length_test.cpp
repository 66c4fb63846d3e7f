/*
 * Tests ExpandRunLengthDib, which decodes an RLE8 or RLE4 packed DIB into an uncompressed 8-bit
 * DIB with a 40-byte header and a 256-entry table. rleDib wraps hand-written codes in a
 * three-colour DIB, and indices reads the result back as rows of digits. Other tests check the
 * output header and table, the warnings for damaged codes, and the inputs that are refused.
 */
#include "quorlin/bmp/run_length.h"

#include <gtest/gtest.h>

#include <optional>

#include "bmp_test_support.h"
#include "quorlin/bmp/dib_header.h"

namespace {

using namespace quorlin;
using namespace quorlin::bmp::testing;

// colorsUsed 3 with three entries, so the source table is 3 x 4 bytes and the codes start right
// after it.
std::vector<uint8_t> rleDib(uint16_t bits, int32_t width, int32_t height, std::vector<uint8_t> codes) {
  BmpRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.bitCount = bits;
  recipe.compression = bits == 8 ? DIB_COMPRESSION_RLE8 : DIB_COMPRESSION_RLE4;
  recipe.colorsUsed = 3;
  recipe.colours = {0x102030, 0x405060, 0x708090};
  recipe.pixels = std::move(codes);
  const auto file = makeBmp(recipe);
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// The expanded picture's indices, top row first, one character per pixel.
std::vector<std::string> indices(const std::vector<uint8_t>& expanded) {
  // Assumes the expander's layout: a 40-byte header and a 1024-byte table before the rows, which
  // are bottom-up, so y runs down from the last stored row to give the top row first.
  const auto header = readDibHeader(expanded);
  const size_t stride = DibRowStride(static_cast<uint32_t>(header->width), 8);
  std::vector<std::string> rows;
  for (int y = header->height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < header->width; ++x) row += static_cast<char>('0' + expanded[40 + 1024 + y * stride + x]);
    rows.push_back(row);
  }
  return rows;
}

TEST(ExpandRunLengthDib, DecodesEveryCodeAndLeavesUnreachedPixelsAtIndexZero) {
  const struct {
    const char* what;
    uint16_t bits;
    int32_t width, height;
    std::vector<uint8_t> codes;
    std::vector<std::string> picture;  // top row first
  } cases[] = {
      {"runs, end of line, end of bitmap", 8, 5, 2, {3, 1, 2, 2, 0, 0, 5, 2, 0, 1}, {"22222", "11122"}},
      {"absolute run padded to a word", 8, 5, 2, {0, 3, 1, 2, 1, 0, 0, 0, 2, 2}, {"22000", "12100"}},
      {"delta moves right and up", 8, 4, 3, {0, 2, 2, 1, 1, 2, 0, 1}, {"0000", "0020", "0000"}},
      {"runs past the right edge are cut, not wrapped", 8, 3, 2, {9, 1, 0, 0, 1, 2}, {"200", "111"}},
      {"codes after the last row are dropped", 8, 2, 1, {2, 1, 0, 0, 2, 2, 0, 1}, {"11"}},
      {"data ending mid-stream keeps what was decoded", 8, 3, 2, {2, 1, 0, 3, 2}, {"000", "110"}},
      {"4-bit runs alternate their two nibbles", 4, 5, 1, {5, 0x12, 0, 1}, {"12121"}},
      {"4-bit absolute run of odd length", 4, 5, 1, {0, 3, 0x21, 0x20, 2, 0x11, 0, 1}, {"21211"}},
  };
  // First case traced: 3,1 and 2,2 fill the bottom row as 11122, 0,0 ends the line, 5,2 fills the
  // top as 22222, 0,1 ends the bitmap. In the delta case 0,2,2,1 moves to column 2 of the middle
  // row before 1,2 draws one pixel.
  for (const auto& c : cases) {
    auto expanded = bmp::ExpandRunLengthDib(rleDib(c.bits, c.width, c.height, c.codes));
    ASSERT_TRUE(expanded.ok()) << c.what;
    EXPECT_EQ(indices(blockBytes(expanded->get())), c.picture) << c.what;
  }
}

TEST(ExpandRunLengthDib, GivesAnUncompressedEightBitDibWithTheSourceColours) {
  // The codes are only an end-of-bitmap, so only the layout is checked: width-7 rows pad to 8
  // bytes, 24 in all, after a full 256-entry table (colorsUsed 0).
  auto expanded = bmp::ExpandRunLengthDib(rleDib(4, 7, 3, {0, 1}));
  ASSERT_TRUE(expanded.ok());
  const auto dib = blockBytes(expanded->get());
  const auto header = readDibHeader(dib);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size, 40u);
  EXPECT_EQ(header->width, 7);
  EXPECT_EQ(header->height, 3);
  EXPECT_EQ(header->bitCount, 8);
  EXPECT_EQ(header->compression, DIB_COMPRESSION_NONE);
  EXPECT_EQ(header->colorsUsed, 0u);
  EXPECT_EQ(header->imageSize, 8u * 3);
  EXPECT_EQ(dib.size(), 40u + 1024 + 8 * 3);
  const std::vector<uint8_t> table(dib.begin() + 40, dib.begin() + 56);
  // Entries are blue, green, red, zero: 0x102030 becomes 30 20 10 00, and the fourth entry, beyond
  // colorsUsed, is zero.
  EXPECT_EQ(table, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0, 0x90, 0x80, 0x70, 0, 0, 0, 0, 0}));
}

// Damaged codes still decode as far as they go, and say what was lost.
TEST(ExpandRunLengthDib, WarnsOfCodesThatEndEarlyOrReachPastThePicture) {
  const struct {
    const char* what;
    std::vector<uint8_t> codes;
    std::optional<ErrorKind> warning;
  } cases[] = {
      {"whole", {2, 1, 0, 0, 2, 2, 0, 1}, std::nullopt},
      {"no end-of-bitmap code after the last row", {2, 1, 0, 0, 2, 2, 0, 0}, std::nullopt},
      {"codes ending in the first row", {2, 1}, ErrorKind::CutShort},
      {"a literal run cut short", {2, 1, 0, 0, 0, 4, 1}, ErrorKind::CutShort},
      {"a run past the right edge", {6, 1, 0, 1}, ErrorKind::Malformed},
  };
  // The picture is 4 x 2: a missing end-of-bitmap after the last row warns of nothing, a run of 6
  // past the 4-pixel row warns Malformed, and codes ending early warn CutShort; each still
  // succeeds.
  for (const auto& c : cases) {
    Warning warning;
    auto expanded = bmp::ExpandRunLengthDib(rleDib(8, 4, 2, c.codes), &warning);
    ASSERT_TRUE(expanded.ok()) << c.what;
    EXPECT_EQ(warning.has_value(), c.warning.has_value()) << c.what;
    if (warning && c.warning) {
      EXPECT_EQ(warning->kind, *c.warning) << c.what;
    }
  }
}

TEST(ExpandRunLengthDib, RefusesWhatItCannotDecode) {
  BmpRecipe plain;
  const auto file = makeBmp(plain);
  const struct {
    const char* what;
    std::vector<uint8_t> dib;
    ErrorKind kind;
  } cases[] = {
      {"top-down", rleDib(8, 4, -2, {0, 1}), ErrorKind::Malformed},
      {"too large to expand", rleDib(8, 60000, 60000, {0, 1}), ErrorKind::OverLimit},
      {"not run-length coded", std::vector<uint8_t>(file.begin() + 14, file.end()), ErrorKind::Malformed},
  };
  // Refusals are errors, not warnings: a negative height, a picture too large to expand, and a
  // plain uncompressed 8-bit DIB.
  for (const auto& c : cases) {
    const auto expanded = bmp::ExpandRunLengthDib(c.dib);
    ASSERT_FALSE(expanded.ok()) << c.what;
    EXPECT_EQ(expanded.error().kind, c.kind) << c.what;
  }
}

}  // namespace
