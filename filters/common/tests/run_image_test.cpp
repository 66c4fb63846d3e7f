/*
 * Tests the run image format through its writer and reader: the header a writer produces, where
 * each block rule closes a block, the refusal of a 2050th block, and the reader's checks on a
 * damaged header. readBack turns an image into (start, end) pairs per line. headerOf copies the
 * header out under a lock, so its fields can be checked after the lock ends.
 */
#include "quorlin/filters/run_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quorlin;

struct Line {
  std::vector<RunPair> runs;
};

std::vector<std::vector<std::pair<int, int>>> readBack(HGLOBAL image) {
  auto reader = RunImageReader::open(image);
  EXPECT_TRUE(reader.ok());
  std::vector<std::vector<std::pair<int, int>>> lines;
  // A reader that fails to open yields no lines, so the caller's line-count check fails too.
  if (!reader) return lines;
  auto status = reader->forEachLine([&](uint32_t, std::span<const RunPair> runs) {
    auto& line = lines.emplace_back();
    for (const RunPair& r : runs) line.emplace_back(r.start, r.end);
    return true;
  });
  EXPECT_TRUE(status.ok());
  return lines;
}

RunImageHeader headerOf(HGLOBAL image) {
  GlobalLockGuard lock(image);
  return *reinterpret_cast<const RunImageHeader*>(lock.data());
}

TEST(RunImage, AllWhitePictureIsOneBlockOfZeroWords) {
  RunImageWriter writer(640, 480, block_rules::tileDecoder, true);
  for (int y = 0; y < 480; ++y) ASSERT_TRUE(writer.appendLine({}, 3));
  const HGLOBAL image = writer.finish();
  ASSERT_NE(image, 0u);
  const RunImageHeader header = headerOf(image);
  EXPECT_EQ(header.height, 480);
  EXPECT_EQ(header.width, 640);
  EXPECT_EQ(header.signature, RUN_IMAGE_SIGNATURE);
  EXPECT_EQ(header.blockCount, 1);
  EXPECT_EQ(header.blocks[0].wordCount, 480);
  {
    GlobalLockGuard block(header.blocks[0].handle);
    EXPECT_EQ(block.size(), RUN_BLOCK_BYTES);
    // Each empty line is a single zero word, so the loop expects the first 960 bytes of the block,
    // where the 480 records sit, to be zero.
    for (int i = 0; i < 960; ++i) ASSERT_EQ(block.data()[i], 0);
  }
  EXPECT_EQ(readBack(image).size(), 480u);
  freeRunImage(image);
}

TEST(RunImage, EachWriterRuleDecidesWhereABlockEnds) {
  // Lines of n pairs, repeated; the first block's word count under each rule.
  struct Case {
    const char* rule_name;
    BlockRule rule;
    int pairs;
    uint32_t measure;
    int32_t firstBlockWords;
  };
  const Case cases[] = {
      {"tile decoder, empty lines", block_rules::tileDecoder, 0, 3, 32765},
      {"joining, empty lines", block_rules::joining, 0, 0, 32765},
      {"bmp, empty lines", block_rules::bmp, 0, 0, 32763},
      {"tile decoder, two pairs", block_rules::tileDecoder, 2, 7, 32765},
      {"joining, two pairs", block_rules::joining, 2, 2, 32765},
      {"bmp, two pairs", block_rules::bmp, 2, 4, 32760},
  };
  for (const Case& c : cases) {
    RunImageWriter writer(100, 0, c.rule, false);
    // These come back as (1,3) and (5,9), so a RunPair lists its end before its start.
    const std::vector<RunPair> runs = {{3, 1}, {9, 5}};
    // The span takes the first c.pairs entries; 0 gives empty lines.
    const std::span<const RunPair> line(runs.data(), static_cast<size_t>(c.pairs));
    // A record is 1 + 2 × pairs words, and enough lines are written to fill about three blocks of
    // 32768 words. With two pairs that is 98304 / 5 = 19660 lines.
    const int lines = 3 * 32768 / (1 + 2 * c.pairs);
    for (int y = 0; y < lines; ++y) {
      ASSERT_TRUE(writer.appendLine(line, c.measure)) << c.rule_name;
    }
    const HGLOBAL image = writer.finish();
    const RunImageHeader header = headerOf(image);
    EXPECT_EQ(header.blocks[0].wordCount, c.firstBlockWords) << c.rule_name;
    // No record straddles: every block holds whole records, and all lines come back.
    for (int b = 0; b < header.blockCount; ++b) {
      // With two pairs, 32765 = 5 × 6553 and 32760 = 5 × 6552.
      EXPECT_EQ(header.blocks[b].wordCount % (1 + 2 * c.pairs), 0) << c.rule_name << " block " << b;
    }
    const auto back = readBack(image);
    ASSERT_EQ(back.size(), static_cast<size_t>(lines)) << c.rule_name;
    if (c.pairs) {
      EXPECT_EQ(back.back(), (std::vector<std::pair<int, int>>{{1, 3}, {5, 9}}));
    }
    freeRunImage(image);
  }
}

TEST(RunImage, A2050thBlockGivesUpTheImageCleanly) {
  const size_t before = QuorlinLiveGlobalBlocks();
  RunImageWriter writer(32000, 10000, block_rules::joining, false);
  std::vector<RunPair> wide(8000);
  // Each pair is the run [4k, 4k + 2). A line is a record of 16001 words, so 2049 blocks hold 4098
  // lines before the next line needs another block.
  for (int k = 0; k < 8000; ++k) wide[k] = {static_cast<int16_t>(4 * k + 2), static_cast<int16_t>(4 * k)};
  int written = 0;
  while (writer.appendLine(wide, 8000)) ++written;
  EXPECT_EQ(written, 2 * 2049);  // two such lines fit a block
  EXPECT_FALSE(writer.ok());
  EXPECT_EQ(writer.finish(), 0u);
  // The refused image's blocks are all freed when the writer gives up.
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), before);
}

TEST(RunImage, ReaderReportsRecordsThatOverrunTheirBlock) {
  RunImageWriter writer(10, 2, block_rules::bmp, true);
  const RunPair run{4, 2};
  ASSERT_TRUE(writer.appendLine(std::span<const RunPair>(&run, 1)));
  const HGLOBAL image = writer.finish();
  {
    GlobalLockGuard lock(image);
    reinterpret_cast<RunImageHeader*>(lock.data())->blocks[0].wordCount = 2;  // cuts the record
  }
  auto reader = RunImageReader::open(image);
  ASSERT_TRUE(reader.ok());
  // The record needs 3 words but the block now claims 2, so reading must fail rather than run past
  // the block.
  EXPECT_FALSE(reader->forEachLine([](uint32_t, std::span<const RunPair>) { return true; }).ok());
  {
    GlobalLockGuard lock(image);
    // A zeroed signature must make open itself fail.
    reinterpret_cast<RunImageHeader*>(lock.data())->signature = 0;
  }
  EXPECT_FALSE(RunImageReader::open(image).ok());
  freeRunImage(image);
}

}  // namespace
