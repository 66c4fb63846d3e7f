/*
 * Tests DibToRunImage, which turns a 1-bit packed DIB into a run image, and noteColourChanges, the
 * row scan beneath it. Pictures are drawn as rows of '#' and '.', packed into a DIB by bilevelDib,
 * converted, read back line by line through RunImageReader as start/end pairs, then freed with
 * freeRunImage. Other tests lock the result to check its header and block split, or compare the
 * scan with a bit-by-bit one.
 */
#include "quorlin/bmp/dib_to_run_image.h"

#include <gtest/gtest.h>

#include <random>

#include "bmp_test_support.h"
#include "quorlin/filters/run_image.h"

namespace {

using namespace quorlin;
using namespace quorlin::bmp::testing;

constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;

// With entry 0 white, '#' bits are set and mean black; with entry 0 black every bit is inverted,
// so both DIBs show the same picture. A negative height stores the rows top-down.
std::vector<uint8_t> bilevelDib(const std::vector<std::string>& picture, bool entry0White, int32_t height = 0) {
  BmpRecipe recipe;
  recipe.width = static_cast<int32_t>(picture[0].size());
  recipe.height = height != 0 ? height : static_cast<int32_t>(picture.size());
  recipe.bitCount = 1;
  recipe.colours = entry0White ? std::vector<uint32_t>{WHITE, BLACK} : std::vector<uint32_t>{BLACK, WHITE};
  recipe.pixels = packBilevel(picture, entry0White);
  if (height < 0) {  // stored top-down: reverse the bottom-up rows
    const size_t stride = recipe.pixels.size() / picture.size();
    std::vector<uint8_t> rows;
    // Walks the bottom-up rows from last to first, so the first row stored is the picture's top.
    for (size_t y = picture.size(); y-- > 0;)
      rows.insert(rows.end(), recipe.pixels.begin() + y * stride, recipe.pixels.begin() + (y + 1) * stride);
    recipe.pixels = rows;
  }
  const auto file = makeBmp(recipe);
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

struct Line {
  std::vector<std::pair<int, int>> runs;  // start, end
};

// Collects each line's runs in order; returning true keeps the reader going to the last line.
std::vector<Line> runsOf(HGLOBAL image) {
  std::vector<Line> lines;
  auto reader = RunImageReader::open(image);
  EXPECT_TRUE(reader.ok());
  EXPECT_TRUE(reader->forEachLine([&](uint32_t, std::span<const RunPair> runs) {
    Line line;
    for (const RunPair& run : runs) line.runs.emplace_back(run.start, run.end);
    lines.push_back(line);
    return true;
  }).ok());
  return lines;
}

// On failure it returns no lines, so the caller's line-count check fails as well.
std::vector<Line> convert(const std::vector<uint8_t>& dib) {
  auto image = bmp::DibToRunImage(dib);
  EXPECT_TRUE(image.ok()) << image.error().message;
  if (!image) return {};
  auto lines = runsOf(*image);
  freeRunImage(*image);
  return lines;
}

const std::vector<std::string> PICTURE = {
    "#..##....#",  // starts at 0 and ends at the right edge
    "..........",  // all white: the single word 0
    "##########",
    ".#.#.#.#.#",
};
// Ends are exclusive: row 0's black pixels at 0, 3 to 4 and 9 give {0,1}, {3,5}, {9,10}.
const std::vector<Line> RUNS = {
    {{{0, 1}, {3, 5}, {9, 10}}},
    {{}},
    {{{0, 10}}},
    {{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}},
};

TEST(DibToRunImage, LinesFromTheTopWithEndsAtTheFirstWhiteColumnOrTheWidth) {
  const auto lines = convert(bilevelDib(PICTURE, true));
  ASSERT_EQ(lines.size(), RUNS.size());
  for (size_t y = 0; y < lines.size(); ++y) EXPECT_EQ(lines[y].runs, RUNS[y].runs) << "line " << y;
}

TEST(DibToRunImage, BlackFollowsTheColourTableAndTopDownRowsKeepTheirOrder) {
  // Entry 0 black with every bit inverted, and a top-down copy: the same runs.
  for (const auto& dib : {bilevelDib(PICTURE, false), bilevelDib(PICTURE, true, -4)}) {
    const auto lines = convert(dib);
    ASSERT_EQ(lines.size(), RUNS.size());
    for (size_t y = 0; y < lines.size(); ++y) EXPECT_EQ(lines[y].runs, RUNS[y].runs) << "line " << y;
  }
}

TEST(DibToRunImage, AllWhitePictureIsOneBlockOfZeroWords) {
  // Each all-white line costs one word, so 300 lines make 300 words, well within one block.
  const auto dib = bilevelDib(std::vector<std::string>(300, std::string(70, '.')), true);
  auto image = bmp::DibToRunImage(dib);
  ASSERT_TRUE(image.ok());
  {
    GlobalLockGuard lock(*image);
    const auto* header = reinterpret_cast<const RunImageHeader*>(lock.data());
    EXPECT_EQ(header->signature, RUN_IMAGE_SIGNATURE);
    EXPECT_EQ(header->width, 70);
    EXPECT_EQ(header->height, 300);
    EXPECT_EQ(header->blockCount, 1);
    EXPECT_EQ(header->blocks[0].wordCount, 300);
  }
  freeRunImage(*image);
}

TEST(DibToRunImage, StartsANewBlockWhenWordsUsedPlusNotedColumnsPlusSixPass32768) {
  // Each line: 250 runs of two pixels, 500 noted columns, a record of 501 words.
  // 65 records (32565 words) fit; a 66th would break the block's rule.
  std::string line;
  for (int i = 0; i < 250; ++i) line += "##..";
  const auto dib = bilevelDib(std::vector<std::string>(100, line), true);
  auto image = bmp::DibToRunImage(dib);
  ASSERT_TRUE(image.ok());
  {
    GlobalLockGuard lock(*image);
    const auto* header = reinterpret_cast<const RunImageHeader*>(lock.data());
    ASSERT_EQ(header->blockCount, 2);
    EXPECT_EQ(header->blocks[0].wordCount, 65 * 501);
    EXPECT_EQ(header->blocks[1].wordCount, 35 * 501);
  }
  EXPECT_EQ(runsOf(*image).size(), 100u);
  freeRunImage(*image);
}

TEST(DibToRunImage, RefusesWhatARunImageCannotHold) {
  BmpRecipe recipe;
  recipe.width = 32768;  // positions are 16-bit
  recipe.bitCount = 1;
  recipe.colours = {WHITE, BLACK};
  recipe.pixels.assign(32768 / 8, 0);
  auto file = makeBmp(recipe);
  auto image = bmp::DibToRunImage(std::vector<uint8_t>(file.begin() + 14, file.end()));
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error().kind, ErrorKind::OverLimit);

  // A line of 16384 one-pixel runs needs a record longer than a block.
  recipe.width = 32767;
  // 0xAA with entry 0 white makes every even column black, giving 32768 noted columns, which alone
  // fill 32768 words.
  recipe.pixels.assign(32768 / 8, 0xAA);
  file = makeBmp(recipe);
  image = bmp::DibToRunImage(std::vector<uint8_t>(file.begin() + 14, file.end()));
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error().kind, ErrorKind::OverLimit);

  // Rows that run past the block.
  auto dib = bilevelDib(PICTURE, true);
  // Dropping one byte leaves the last row short of its stride, reported as CutShort.
  dib.resize(dib.size() - 1);
  image = bmp::DibToRunImage(dib);
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error().kind, ErrorKind::CutShort);
}

// Bit by bit, the obvious way.
std::vector<uint16_t> naiveChanges(const std::vector<uint8_t>& row, uint32_t width, uint8_t invert) {
  // Starts as white and notes every column whose bit differs from the one before, most significant
  // bit first, so a black pixel at column 0 is noted as 0.
  std::vector<uint16_t> columns;
  bool black = false;
  for (uint32_t x = 0; x < width; ++x) {
    const bool bit = ((row[x / 8] ^ invert) >> (7 - x % 8)) & 1;
    if (bit != black) columns.push_back(static_cast<uint16_t>(x));
    black = bit;
  }
  return columns;
}

TEST(DibToRunImage, ColourChangesAgreeWithABitByBitScan) {
  // A fixed seed, so a failing trial repeats.
  std::mt19937 random(7);
  std::vector<uint16_t> columns;
  for (int trial = 0; trial < 2000; ++trial) {
    const uint32_t width = 1 + random() % 300;
    // Eight spare bytes past the row let a word-at-a-time scan read ahead; their bits lie past
    // width and must not be noted.
    std::vector<uint8_t> row((width + 7) / 8 + 8);
    // Long uniform stretches as well as noise, to exercise the word skipping.
    const int style = trial % 3;
    for (auto& byte : row) {
      byte = style == 0 ? static_cast<uint8_t>(random()) : (random() % 16 == 0 ? static_cast<uint8_t>(random()) : (style == 1 ? 0x00 : 0xFF));
    }
    // Parity picks the inversion while trial % 3 picks the style, so all six pairs occur.
    const uint8_t invert = trial % 2 ? 0xFF : 0x00;
    // columns is reused across trials, so equality also requires the call to leave only this row's
    // columns in it.
    bmp::noteColourChanges(row.data(), width, invert, columns);
    ASSERT_EQ(columns, naiveChanges(row, width, invert)) << "width " << width << " trial " << trial;
  }
}

}  // namespace
