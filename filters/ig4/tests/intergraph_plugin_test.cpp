// CVF32IG4 through its exports, as the engine drives it: files made by the
// g4fixture library (libtiff codes the tiles) must come back line for line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorlin/filters/last_error.h"
#include "quorlin/g4fixture/plugin_harness.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::g4fixture;

// Rounds a positive value up to a multiple of step. For example, roundUp(1001, 256) computes 1256
// / 256 = 4, then 4 × 256 = 1024.
int32_t roundUp(int32_t value, int32_t step) { return (value + step - 1) / step * step; }

// Default options except for the tile size, which is also the grid that expectDecodesTo pads to.
IntergraphOptions tiled(int32_t tileSize) {
  IntergraphOptions options;
  options.tileSize = tileSize;
  return options;
}

class IntergraphPlugin : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = temp_.file(name);
    quorlin::testing::writeFileBytes(path, bytes);
    return path;
  }
  // Builds the whole file from the picture's coded tile entries. The same options go to both calls
  // so that the entries and the file layout agree.
  std::vector<uint8_t> fileOf(const Bilevel& picture, const IntergraphOptions& options) {
    return intergraphFile(static_cast<uint32_t>(picture.width()),
                          static_cast<uint32_t>(picture.height()),
                          intergraphEntries(picture, options), options);
  }
  // Decodes the file and compares every stored record with the picture,
  // padded white to whole tiles.
  void expectDecodesTo(const std::string& path, const Bilevel& picture, int32_t tileSize) {
    // Records are as wide as whole tiles. A 1203-pixel picture in 512 tiles decodes into
    // 1536-pixel records whose right 333 pixels are white.
    const int32_t columns = roundUp(picture.width(), tileSize);
    auto page = decodeFile(plugin_, path, columns);
    ASSERT_TRUE(page.ok()) << page.error().message;
    // The page sizes are the picture's own pixel counts with no rounding; only the records carry
    // the tile padding.
    EXPECT_EQ(page->entryWidth, picture.width());
    EXPECT_EQ(page->entryHeight, picture.height());
    EXPECT_EQ(page->imageWidth, picture.width());
    EXPECT_EQ(page->imageHeight, picture.height());
    EXPECT_EQ(describeDifference(page->records,
                                 picture.padded(columns, roundUp(picture.height(), tileSize))),
              "");
  }

  quorlin::testing::TempDir temp_;
  RasterPlugin plugin_{quorlin::testing::moduleDir(), "CVF32IG4"};
};

TEST_F(IntergraphPlugin, InitFilterAndGetFileInfoReportTheFormat) {
  FilterDescriptor descriptor;
  std::memset(&descriptor, 0, sizeof descriptor);
  plugin_.initFilter(descriptor);
  EXPECT_STREQ(descriptor.designer, "Corvalen");
  EXPECT_STREQ(descriptor.name, "Intergraph TG4 Filter");
  EXPECT_EQ(descriptor.version, 0x0110);
  EXPECT_STREQ(descriptor.extension, "TG4");
  EXPECT_STREQ(descriptor.fileTypeText, "(*.TG4) Intergraph Tiled G4");
  EXPECT_EQ(descriptor.kind, KIND_MONO_RASTER);
  EXPECT_EQ(descriptor.hasSetup, 0);

  // 1001 × 700 in 256-pixel tiles is a 4 × 3 grid whose last column lies partly outside the
  // picture, yet the reported width must still be 1001.
  const std::string path = write("drawing.tg4", fileOf(makeDrawing(1001, 700, 3), tiled(256)));
  FileRequest request = requestFor(path);
  // Both reserved fields start at -1 so the test can see that describe leaves them untouched.
  request.reserved364 = request.reserved368 = -1;
  ASSERT_EQ(plugin_.getFileInfo(request), 1);
  EXPECT_EQ(request.kind, KIND_MONO_RASTER);
  EXPECT_STREQ(request.formatText, "Intergraph Tiled G4");
  EXPECT_STREQ(request.compressionText, "Group 4");
  EXPECT_EQ(request.width, 1001);
  EXPECT_EQ(request.height, 700);
  EXPECT_EQ(request.colors, 2);
  EXPECT_EQ(request.reserved364, -1);  // this format leaves them
  EXPECT_EQ(request.reserved368, -1);
  // fileSize must equal the byte length of the file as written, read back from disk.
  EXPECT_EQ(request.fileSize, quorlin::testing::readFileBytes(path).size());
}

TEST_F(IntergraphPlugin, DrawingsComeBackLineForLineAtEveryTileSize) {
  struct Case {
    const char* what;
    int32_t width;
    int32_t height;
    IntergraphOptions options;
  };
  // Starts from tiled(tile) and lets a case change further fields before the file is built.
  auto with = [](int32_t tile, auto change) {
    IntergraphOptions options = tiled(tile);
    change(options);
    return options;
  };
  // The cases cover tiles that don't divide the width, a single tile larger than the picture, data
  // stored out of order, a one-line picture and 63 tiles across. They also cover a 1024-byte
  // header, where 510 words give 2 × 510 + 4 = 1024.
  const std::vector<Case> cases = {
      {"512, width not a multiple of the tile", 1203, 1100, tiled(512)},
      {"256, all-white tiles as short entries", 1500, 900,
       with(256, [](IntergraphOptions& o) { o.emptyAsShort = true; })},
      {"100, a size libtiff cannot tile", 950, 420, tiled(100)},
      {"37, odd", 300, 200, tiled(37)},
      {"2000, one tile larger than the picture", 1700, 1900, tiled(2000)},
      {"tile data stored in shuffled order", 1300, 1300,
       with(128, [](IntergraphOptions& o) { o.shuffleSeed = 3; })},
      {"header of 1024 bytes", 800, 600, with(256, [](IntergraphOptions& o) { o.headerWords = 510; })},
      {"one line high", 3000, 1, tiled(64)},
      {"63 tiles across", 63 * 520, 30, tiled(520)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rewrites the same drawing.tg4, and expectDecodesTo reads it before the next case
    // writes it again.
    const Bilevel picture = makeDrawing(c.width, c.height, 8);
    expectDecodesTo(write("drawing.tg4", fileOf(picture, c.options)), picture, c.options.tileSize);
  }
}

TEST_F(IntergraphPlugin, RealScansComeBackLineForLine) {
  for (const char* name : {"libtiff_testfax4.tiff", "bitmiracle_CCITT_1.TIF",
                           "bitmiracle_tiger-minisblack-tile-01_g4.tif",
                           "pillow_g4-fillorder-test.tif"}) {
    SCOPED_TRACE(name);
    // Real Group 4 scans from the test data are read, recoded into 768-pixel tiles, and must
    // decode back to the same pixels.
    const Bilevel picture = readTiff(quorlin::testing::testDataDir() + "/g4/" + name);
    expectDecodesTo(write("scan.tg4", fileOf(picture, tiled(768))), picture, 768);
  }
}

TEST_F(IntergraphPlugin, TilesAreFoundByPositionAndEntriesUnder67BytesAreWhite) {
  Bilevel picture(300, 300);
  picture.fillRect(0, 100, 300, 200);  // row 1 of the 3 × 3 grid is all black
  auto entries = intergraphEntries(picture, tiled(100));
  entries[3].declaredBytes = 66;  // row 1, column 0: the fourth entry; its data stay valid
  // Entry 3 is row 1 × 3 tiles across + column 0. Only the left tile of the black band must turn
  // white; the other two must still decode black.
  auto expected = picture;
  for (int32_t y = 100; y < 200; ++y)
    for (int32_t x = 0; x < 100; ++x) expected.set(x, y, false);
  expectDecodesTo(write("grid.tg4", intergraphFile(300, 300, entries, tiled(100))), expected, 100);
}

// Each case damages a good file; both calls must refuse it, leave the request
// as it was and leave nothing allocated.
TEST_F(IntergraphPlugin, DamagedHeadersAndSizesBeyondTheLimitsAreRefusedByBothCalls) {
  // A 700 × 600 drawing in 256 tiles is a 3 × 3 grid with a 108-byte directory. tileHeader is
  // where that layout puts the 128-byte tile header.
  const IntergraphOptions options = tiled(256);
  const auto good = fileOf(makeDrawing(700, 600, 2), options);
  const size_t tileHeader = intergraphLayout(options).tileHeader;
  // Copies the good file and overwrites bytes at one or two offsets. The second patch defaults to
  // empty, which copies nothing.
  auto patched = [&](size_t at, std::vector<uint8_t> with, size_t at2 = 0,
                     std::vector<uint8_t> with2 = {}) {
    auto bytes = good;
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
    std::copy(with2.begin(), with2.end(), bytes.begin() + static_cast<ptrdiff_t>(at2));
    return bytes;
  };
  auto cut = [&](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + length); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ErrorKind kind;
  };
  using enum ErrorKind;
  // The expected kind follows the order of the checks in open. An empty file is NotOfFormat before
  // any length check, and a cut 60 bytes into the directory (5 of its 9 entries) is CutShort.
  const std::vector<Case> cases = {
      {"empty file", {}, NotOfFormat},
      {"shorter than the header", cut(533), CutShort},
      {"header type word", patched(0, {0x09, 0x08}), NotOfFormat},
      {"data type not Group 4", patched(4, {66, 0}), NotOfFormat},
      {"header length 255 words", patched(2, {0xFF, 0x00}), Malformed},
      {"file ends inside the tile header", cut(tileHeader + 100), CutShort},
      {"packet type 2", patched(tileHeader, {2, 0}), Malformed},
      {"packet subtype", patched(tileHeader + 2, {8, 0}), Malformed},
      {"packet data type", patched(tileHeader + 18, {25, 0}), Malformed},
      {"tile size 0", patched(tileHeader + 120, {0, 0, 0, 0}), Malformed},
      {"tile larger than a line list holds", patched(tileHeader + 120, {0x19, 0x25, 0, 0}), OverLimit},
      {"64 or more tiles across", patched(184, {0xE8, 0x80, 0, 0}), OverLimit},  // 33000 in 256s
      {"joined width past 32767", patched(184, {0xE8, 0x80, 0, 0}, tileHeader + 120, {0x58, 2}), OverLimit},
      {"no pixels per line", patched(184, {0, 0, 0, 0}), Malformed},
      {"no lines", patched(188, {0, 0, 0, 0}), Malformed},
      {"file ends inside the directory", cut(tileHeader + 128 + 12 * 5), CutShort},
  };
  // Counts live global blocks before the cases so that any block a refused call leaves allocated
  // shows up at the end of each case.
  const size_t blocks = QuorlinLiveGlobalBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileRequest request = requestFor(write("bad.tg4", c.bytes));
    // Filling formatText with 'x' makes any write into the request show up in the byte comparison
    // below.
    std::memset(request.formatText, 'x', sizeof request.formatText);
    const FileRequest before = request;
    EXPECT_EQ(plugin_.getFileInfo(request), 0);
    EXPECT_EQ(lastErrorKind(), c.kind);
    // GetFile opens the file through the same checks, so it must fail with the same kind as
    // GetFileInfo.
    EXPECT_EQ(plugin_.getFile(request), 0);
    EXPECT_EQ(lastErrorKind(), c.kind);
    EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0);
    EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
  }
}

TEST_F(IntergraphPlugin, JoinedWidthsUpTo32767AreRead) {
  // 7 tiles of 4681: exactly 32767 pixels joined, more than 63 × 520 allows.
  Bilevel picture(32767, 5);
  for (int32_t x = 0; x < 32767; x += 2000) picture.fillRect(x, 0, x + 3, 2);
  picture.fillRect(32700, 0, 32767, 5);  // reaches the right edge, after white runs of 4614
  expectDecodesTo(write("wide.tg4", fileOf(picture, tiled(4681))), picture, 4681);
}

// A progress callback that asks to stop at its very first report.
int32_t WINAPI stopAtOnce(int32_t) { return 0; }

TEST_F(IntergraphPlugin, ACancelledReadLeavesNothingBehind) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  // The callback reaches the plug-in through a registered pointer handle that is passed with the
  // request.
  UniquePointerHandle progress(QuorlinRegisterPointer(reinterpret_cast<void*>(&stopAtOnce)));
  FileRequest request =
      requestFor(write("drawing.tg4", fileOf(makeDrawing(900, 900, 1), tiled(300))), progress.get());
  ASSERT_EQ(plugin_.getFileInfo(request), 1);
  EXPECT_EQ(plugin_.getFile(request), 0);
  EXPECT_EQ(lastErrorKind(), ErrorKind::Stopped);
  // A stopped read hands over no page table, and the block count shows it freed what it had
  // allocated.
  EXPECT_EQ(request.pageTable, 0u);
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

}  // namespace
