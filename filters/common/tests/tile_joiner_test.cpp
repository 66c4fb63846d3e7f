/*
 * Tests how tiles are joined into one run image. TileJoiner takes one row of tiles at a time,
 * given as run images or as TileRuns built from decoded change lists, and writes each picture line
 * with runs that touch at tile edges merged into one. TileGrid::cover decides which page and tile
 * sizes are accepted. assembleTiledPicture pulls tiles from a source row by row, reports progress
 * and stops on a failure. Tiles are written as strings of '#' and '.' and compared back the same
 * way, and counts of live global blocks show that refused or stopped work frees its memory.
 */
#include "quorlin/filters/tile_joiner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quorlin/filters/run_image.h"
#include "quorlin/filters/tiled_assembly.h"

namespace {

using namespace quorlin;

using Rows = std::vector<std::string>;  // '#' black, '.' white

// The width comes from the first row and the height from the row count. Each maximal '#' span
// becomes one pair, end first, so "#..##" gives {1,0} and {5,3}.
UniqueRunImage tileFromRows(const Rows& rows) {
  RunImageWriter writer(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()),
                        block_rules::tileDecoder, true);
  for (const std::string& row : rows) {
    std::vector<RunPair> runs;
    for (size_t x = 0; x < row.size();) {
      if (row[x] != '#') { ++x; continue; }
      const size_t start = x;
      while (x < row.size() && row[x] == '#') ++x;
      runs.push_back({static_cast<int16_t>(x), static_cast<int16_t>(start)});
    }
    writer.appendLine(runs);
  }
  return UniqueRunImage(writer.finish());
}

// A tile from raw pairs, for the malformed cases the joiner must refuse.
UniqueRunImage tileFromPairs(int32_t width, int32_t lines, std::vector<RunPair> firstLine) {
  // Only the first line carries runs and the rest are empty, so a refusal can come only from those
  // runs or from the tile's size.
  RunImageWriter writer(width, lines, block_rules::tileDecoder, true);
  writer.appendLine(firstLine);
  for (int32_t y = 1; y < lines; ++y) writer.appendLine({});
  return UniqueRunImage(writer.finish());
}

std::vector<std::vector<RunPair>> linesOf(const UniqueRunImage& image) {
  auto reader = RunImageReader::open(image.get());
  EXPECT_TRUE(reader.ok());
  std::vector<std::vector<RunPair>> lines;
  EXPECT_TRUE(reader->forEachLine([&](uint32_t, std::span<const RunPair> runs) {
    lines.emplace_back(runs.begin(), runs.end());
    return true;
  }).ok());
  return lines;
}

Rows rowsOf(const UniqueRunImage& image, size_t width) {
  Rows rows;
  for (const auto& runs : linesOf(image)) {
    std::string row(width, '.');
    for (const RunPair& run : runs) {
      EXPECT_LT(run.start, run.end);
      // string::at throws on a position past width, so a run beyond the expected width fails the
      // test loudly.
      for (int x = run.start; x < run.end; ++x) row.at(static_cast<size_t>(x)) = '#';
    }
    rows.push_back(row);
  }
  return rows;
}

// For tests that expect the size to be accepted; the grid is returned by value.
TileGrid gridOf(int32_t width, int32_t height, int32_t tileSize) {
  auto grid = TileGrid::cover(width, height, tileSize);
  EXPECT_TRUE(grid.ok());
  return *grid;
}

TEST(TileJoiner, JoinsRowsOfTilesLineByLineMergingRunsThatMeetAtTileEdges) {
  const Rows left = {"..##", "####", "...#", "...."};
  const Rows middle = {"#..#", "####", "....", "##.."};
  const Rows right = {"#...", "....", "####", ".#.#"};
  const Rows below = {"#...", "...#", "....", "...."};
  // The joined image holds every line of both tile rows, 12 pixels wide and 8 lines, while its
  // header gives the page size of 11 × 6.
  const TileGrid grid = gridOf(11, 6, 4);  // 3 × 2 tiles; the picture ends inside the last ones
  TileJoiner joiner(grid);
  const UniqueRunImage a = tileFromRows(left), b = tileFromRows(middle), c = tileFromRows(right);
  const UniqueRunImage d = tileFromRows(below);
  ASSERT_TRUE(joiner.appendRow(std::vector<HGLOBAL>{a.get(), b.get(), c.get()}).ok());
  // A 0 handle stands for a missing tile, and its part of each line stays white.
  ASSERT_TRUE(joiner.appendRow(std::vector<HGLOBAL>{d.get(), 0, d.get()}).ok());
  const UniqueRunImage picture = joiner.finish();
  ASSERT_TRUE(picture);

  const Rows expected = {"..###..##...", "########....", "...#....####", "....##...#.#",
                         "#.......#...", "...#.......#", "............", "............"};
  EXPECT_EQ(rowsOf(picture, 12), expected);
  // Touching runs are one pair: line 1 is a single run across two tiles.
  EXPECT_EQ(linesOf(picture)[1].size(), 1u);
  auto reader = RunImageReader::open(picture.get());
  EXPECT_EQ(reader->width(), 11);
  EXPECT_EQ(reader->height(), 6);
}

// Joined lines are written straight into the picture's block; one that
// outgrows the block's spare words moves on to the next block whole, merges
// at tile edges included. The blocks fill as the joining rule says.
TEST(TileJoiner, LinesCrossingTheEndOfABlockMoveWholeToTheNext) {
  // Eight by twelve tiles of 64 random pixels, with a fixed seed so the picture is the same on
  // every run.
  constexpr int tile = 64, across = 8, down = 12;
  std::mt19937 random(13);
  std::vector<Rows> tiles(across * down, Rows(tile, std::string(tile, '.')));
  for (Rows& rows : tiles)
    for (std::string& row : rows)
      for (char& pixel : row) pixel = random() % 2 ? '#' : '.';
  TileJoiner joiner(gridOf(tile * across, tile * down, tile));
  for (int r = 0; r < down; ++r) {
    std::vector<UniqueRunImage> images;
    std::vector<HGLOBAL> handles;
    for (int c = 0; c < across; ++c) {
      images.push_back(tileFromRows(tiles[static_cast<size_t>(r * across + c)]));
      handles.push_back(images.back().get());
    }
    ASSERT_TRUE(joiner.appendRow(handles).ok());
  }
  const UniqueRunImage picture = joiner.finish();
  ASSERT_TRUE(picture);

  Rows expected;
  for (int r = 0; r < down; ++r)
    for (int y = 0; y < tile; ++y) {
      std::string line;
      for (int c = 0; c < across; ++c) line += tiles[static_cast<size_t>(r * across + c)][static_cast<size_t>(y)];
      expected.push_back(line);
    }
  EXPECT_EQ(rowsOf(picture, tile * across), expected);
  // The expected rows written as one wide tile give merged runs per line. Rewritten under the
  // joining rule, they show the block count and the run count per line that the joiner must match.
  const UniqueRunImage written = tileFromRows(expected);  // a line a record, merged runs, no joining
  RunImageWriter reference(tile * across, tile * down, block_rules::joining, false);
  for (const auto& runs : linesOf(written)) ASSERT_TRUE(reference.appendLine(runs, static_cast<uint32_t>(runs.size())));
  EXPECT_GE(reference.blockCount(), 6);  // lines cross the end of a block several times
  const UniqueRunImage referenceImage(reference.finish());
  EXPECT_EQ(RunImageReader::open(picture.get())->blockCount(), RunImageReader::open(referenceImage.get())->blockCount());
  std::vector<size_t> joinedCounts, referenceCounts;
  for (const auto& runs : linesOf(picture)) joinedCounts.push_back(runs.size());
  for (const auto& runs : linesOf(referenceImage)) referenceCounts.push_back(runs.size());
  EXPECT_EQ(joinedCounts, referenceCounts);  // touching runs are merged across tile edges
}

TEST(TileJoiner, RefusesTilesThatBreakTheirContract) {
  struct Case {
    const char* what;
    int32_t width;
    int32_t lines;
    std::vector<RunPair> runs;
    ErrorKind kind;
  };
  using enum ErrorKind;
  // Pairs are end first: {6,4},{3,1} is [4,6) then [1,3); {4,1},{6,3} is [1,4) overlapping [3,6);
  // {9,2} reaches 9 in a tile of 8; {2,5} ends before it starts. A tile with fewer lines than the
  // tile size is cut short, not malformed.
  const std::vector<Case> cases = {
      {"runs out of order", 8, 8, {{6, 4}, {3, 1}}, Malformed},
      {"overlapping runs", 8, 8, {{4, 1}, {6, 3}}, Malformed},
      {"a run past the tile", 8, 8, {{9, 2}}, Malformed},
      {"a run ending before it starts", 8, 8, {{2, 5}}, Malformed},
      {"a negative start", 8, 8, {{2, -1}}, Malformed},
      {"the wrong width", 16, 8, {}, Malformed},
      {"too few lines", 8, 7, {}, CutShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TileJoiner joiner(gridOf(8, 8, 8));
    const UniqueRunImage tile = tileFromPairs(c.width, c.lines, c.runs);
    const Status joined = joiner.appendRow(std::vector<HGLOBAL>{tile.get()});
    ASSERT_FALSE(joined.ok());
    EXPECT_EQ(joined.error().kind, c.kind);
  }
}

// Between them, the cases put the edges at 63 tiles across and a width of 32767. Zero sizes are
// malformed, and too many lines are over the limit.
TEST(TileJoiner, GridRefusesWhatARunImageCannotHold) {
  EXPECT_TRUE(TileGrid::cover(32256, 100, 512).ok());       // 63 tiles across
  EXPECT_TRUE(TileGrid::cover(32767, 100, 32767 / 7).ok());  // 7 × 4681 = 32767
  const struct {
    int64_t width, height, tileSize;
    ErrorKind kind;
  } refused[] = {
      {32257, 100, 512, ErrorKind::OverLimit},   // 64 tiles across
      {32768, 100, 1024, ErrorKind::OverLimit},  // 32 tiles, but 32768 wide
      {100, 0, 512, ErrorKind::Malformed},
      {100, 100, 0, ErrorKind::Malformed},
      {100, RUN_IMAGE_MAX_LINES + 1, 1, ErrorKind::OverLimit},
  };
  for (const auto& c : refused) {
    const auto grid = TileGrid::cover(c.width, c.height, c.tileSize);
    ASSERT_FALSE(grid.ok()) << c.width << " x " << c.height;
    EXPECT_EQ(grid.error().kind, c.kind) << c.width << " x " << c.height;
  }
}

// Every other pixel black across 63 tiles of 512: 16128 pairs a line, more
// than a 16000-pair buffer holds, and one record fills a run block.
class WidestLines : public ::testing::Test {
 protected:
  void SetUp() override {
    RunImageWriter writer(512, 512, block_rules::tileDecoder, true);
    std::vector<RunPair> runs;
    // Each tile line holds 256 runs [0,1), [2,3) up to [510,511). Runs never touch across tile
    // edges, so 63 tiles give 16128 pairs, and the last run of a line is [32254, 32255) in the
    // tile starting at 31744.
    for (int16_t x = 0; x < 512; x += 2) runs.push_back({static_cast<int16_t>(x + 1), x});
    for (int y = 0; y < 512; ++y) writer.appendLine(runs);
    tile_ = UniqueRunImage(writer.finish());
    ASSERT_TRUE(tile_);
    row_.assign(63, tile_.get());
  }
  UniqueRunImage tile_;
  std::vector<HGLOBAL> row_;
};

TEST_F(WidestLines, AreJoinedWholeOneRecordToABlock) {
  // Each line is a record of 1 + 2 × 16128 = 32257 words, so 2048 lines need exactly 2048 blocks.
  TileJoiner joiner(gridOf(32256, 2048, 512));
  for (int r = 0; r < 4; ++r) ASSERT_TRUE(joiner.appendRow(row_).ok());
  const UniqueRunImage picture = joiner.finish();
  ASSERT_TRUE(picture);
  auto reader = RunImageReader::open(picture.get());
  EXPECT_EQ(reader->blockCount(), 2048);
  uint32_t lines = 0;
  EXPECT_TRUE(reader->forEachLine([&](uint32_t, std::span<const RunPair> runs) {
    EXPECT_EQ(runs.size(), 16128u);
    EXPECT_EQ(runs.back().start, 32254);
    EXPECT_EQ(runs.back().end, 32255);
    ++lines;
    return true;
  }).ok());
  EXPECT_EQ(lines, 2048u);
}

// A page past 2049 blocks is refused once joined to its end, with its whole
// count of runs, and its blocks are freed as soon as they overflow.
TEST_F(WidestLines, NeedingA2050thBlockAreCountedAndRefused) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  {
    // 3072 lines need 3072 blocks, past the limit of 2049. The first four rows still fit; later
    // rows overflow, yet appendRow keeps succeeding while the refusal is held.
    TileJoiner joiner(gridOf(32256, 3072, 512));
    for (int r = 0; r < 4; ++r) ASSERT_TRUE(joiner.appendRow(row_).ok());
    EXPECT_TRUE(joiner.held().ok());
    for (int r = 4; r < 6; ++r) ASSERT_TRUE(joiner.appendRow(row_).ok());
    EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);  // the overflowing image is already gone
    const Status held = joiner.held();
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().kind, ErrorKind::OverLimit);
    // Runs are still counted after the overflow: 3072 × 16128 = 49,545,216.
    EXPECT_EQ(joiner.runCount(), 3072u * 16128u);
    EXPECT_EQ(held.error().message, "the page holds 49,545,216 runs, more than one run image can hold");
    EXPECT_FALSE(joiner.finish());
  }
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

// Decoded lines reach the joiner as change lists, without a run image: empty
// runs are dropped and touching ones merged, inside a tile and across its
// edges, as for tiles given as run images; positions past the tile are clipped.
TEST(TileRuns, DecodedLinesJoinAsTheirRunImagesDo) {
  const TileGrid grid = gridOf(8, 4, 4);
  using Changes = std::vector<int32_t>;
  const std::vector<Changes> left = {{0, 2, 2, 2, 2, 9, 4, 4, 4}, {0, 1, 4, 4, 4}, {4, 4, 4}, {4, 4, 4}};
  const std::vector<Changes> right = {{0, 1, 1, 3, 4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {3, 4, 4, 4}};
  std::vector<TileRuns> row(2);
  std::vector<UniqueRunImage> images;
  for (int c = 0; c < 2; ++c) {
    row[c].start(c, 4);
    RunImageWriter writer(4, 4, block_rules::tileDecoder, true);
    for (const Changes& changes : c == 0 ? left : right) {
      ASSERT_TRUE(row[c].acceptLine(changes));
      std::vector<RunPair> runs;
      forEachBlackRun(changes, 4, [&](int32_t start, int32_t end) {
        runs.push_back({static_cast<int16_t>(end), static_cast<int16_t>(start)});
      });
      writer.appendLine(runs);
    }
    images.emplace_back(writer.finish());
  }
  TileJoiner fromLines(grid), fromImages(grid);
  ASSERT_TRUE(fromLines.appendRow(std::span<const TileRuns>(row)).ok());
  ASSERT_TRUE(fromImages.appendRow(std::vector<HGLOBAL>{images[0].get(), images[1].get()}).ok());
  const UniqueRunImage a = fromLines.finish(), b = fromImages.finish();
  EXPECT_EQ(rowsOf(a, 8), (Rows{"#######.", "#.......", "........", ".......#"}));
  EXPECT_EQ(linesOf(a)[0].size(), 1u);
  EXPECT_EQ(rowsOf(a, 8), rowsOf(b, 8));

  TileRuns outOfOrder;
  outOfOrder.start(0, 4);
  // Each line is refused for a position that goes backwards (4 to 0, or 3 to 2) or is negative.
  // Refused lines are not counted.
  EXPECT_FALSE(outOfOrder.acceptLine(Changes{2, 4, 0, 2, 4, 4, 4}));
  EXPECT_FALSE(outOfOrder.acceptLine(Changes{3, 2, 4, 4, 4}));
  EXPECT_FALSE(outOfOrder.acceptLine(Changes{-1, 2, 4, 4, 4}));
  EXPECT_EQ(outOfOrder.refusal().kind, ErrorKind::Malformed);
  EXPECT_EQ(outOfOrder.lineCount(), 0);
}

// A tile is refused where the decoder's own run image of it would need a
// 2050th block: here every line's change count fills a block by itself.
TEST(TileRuns, RefuseATileTheDecoderCouldNotHold) {
  TileRuns tile;
  tile.start(0, 8);
  const std::vector<int32_t> white(RUN_BLOCK_WORDS - 1, 8);
  // Exactly RUN_IMAGE_MAX_BLOCKS such lines are accepted. The next is refused as over the limit,
  // and the line count stays where it was.
  for (size_t line = 0; line < RUN_IMAGE_MAX_BLOCKS; ++line) ASSERT_TRUE(tile.acceptLine(white));
  EXPECT_FALSE(tile.acceptLine(white));
  EXPECT_EQ(tile.refusal().kind, ErrorKind::OverLimit);
  EXPECT_EQ(tile.lineCount(), static_cast<int32_t>(RUN_IMAGE_MAX_BLOCKS));
}

// Shared by both callbacks and cleared before each pass.
std::vector<int32_t> reported;
int32_t WINAPI record(int32_t percent) {
  reported.push_back(percent);
  return 1;
}
// Lets the first report through and stops the load at the second.
int32_t WINAPI stopAtSecondReport(int32_t percent) {
  reported.push_back(percent);
  return reported.size() < 2 ? 1 : 0;
}

TEST(AssembleTiledPicture, ReportsProgressAfterEachRowAndCancelsWithNothingLeft) {
  // The joined picture is 24 × 32. Progress is 0 at the start and then 25, 50, 75 and 100 after
  // each of the four tile rows.
  const TileGrid grid = gridOf(20, 30, 8);  // 3 × 4 tiles
  const Rows diagonal = {"#.......", ".#......", "..#.....", "...#....",
                         "....#...", ".....#..", "......#.", ".......#"};
  auto source = [&](int32_t row, int32_t column) -> Expected<UniqueRunImage> {
    if ((row + column) % 2 == 1) return UniqueRunImage();
    return tileFromRows(diagonal);
  };
  const size_t blocks = QuorlinLiveGlobalBlocks();
  for (auto* callback : {&record, &stopAtSecondReport}) {
    reported.clear();
    UniquePointerHandle progress(QuorlinRegisterPointer(reinterpret_cast<void*>(callback)));
    LoadFeedback feedback(progress.get());
    auto picture = assembleTiledPicture(grid, source, feedback);
    if (callback == &record) {
      ASSERT_TRUE(picture.ok());
      EXPECT_EQ(reported, (std::vector<int32_t>{0, 25, 50, 75, 100}));
      const Rows rows = rowsOf(*picture, 24);
      ASSERT_EQ(rows.size(), 32u);
      EXPECT_EQ(rows[3], "...#...............#....");
      EXPECT_EQ(rows[11], "...........#............");
    } else {
      ASSERT_FALSE(picture.ok());
      // The stop comes at the 25 report, after the first row of tiles, and every block made so far
      // is freed.
      EXPECT_EQ(picture.error().kind, ErrorKind::Stopped);
      EXPECT_EQ(reported, (std::vector<int32_t>{0, 25}));
    }
  }
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

TEST(AssembleTiledPicture, StopsAtATileThatCannotBeMade) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  auto source = [&](int32_t row, int32_t column) -> Expected<UniqueRunImage> {
    // The failing tile's own error kind is what assembleTiledPicture returns, and the tiles
    // already joined are freed.
    if (row == 1 && column == 1) return fail(ErrorKind::OutOfMemory, "memory ran out");
    return tileFromRows(Rows(8, "##..##.."));
  };
  LoadFeedback feedback;
  const auto picture = assembleTiledPicture(gridOf(16, 16, 8), source, feedback);
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.error().kind, ErrorKind::OutOfMemory);
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

}  // namespace
