// CVF32TG4 through its exports, as the engine drives it: files made by the
// g4fixture library (libtiff codes the tiles) must come back line for line.
#include <gtest/gtest.h>

#include <cstdlib>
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

// EDMICS tiles are always 512 square, so padding and column counts use this size.
constexpr int32_t TILE = 512;

int32_t roundUp(int32_t value, int32_t step) { return (value + step - 1) / step * step; }

// Builds default EdmicsOptions and applies a single change, for cases that need one or two fields
// set.
template <class Change>
EdmicsOptions options(Change change) {
  EdmicsOptions made;
  change(made);
  return made;
}

class EdmicsPlugin : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = temp_.file(name);
    quorlin::testing::writeFileBytes(path, bytes);
    return path;
  }
  // The header's size comes from the picture; the options shape only the directory entries.
  std::string writePicture(const Bilevel& picture, const EdmicsOptions& options = {},
                           const std::string& name = "picture.tg4") {
    return write(name,
                 edmicsFile(picture.width(), picture.height(), edmicsEntries(picture, options)));
  }
  // Decodes the file and compares every stored record with the picture,
  // padded white to whole tiles.
  void expectDecodesTo(const std::string& path, const Bilevel& picture) {
    // Records span whole 512-pixel tiles; for example, 1203 wide gives 1536 columns.
    const int32_t columns = roundUp(picture.width(), TILE);
    auto page = decodeFile(plugin_, path, columns);
    ASSERT_TRUE(page.ok()) << page.error().message;
    // The reader's width is 8 × bytes per line, so page sizes are rounded up to whole bytes. For
    // example, 1203 wide gives 151 bytes per line and 1208 pixels.
    EXPECT_EQ(page->entryWidth, roundUp(picture.width(), 8));
    EXPECT_EQ(page->entryHeight, picture.height());
    EXPECT_EQ(page->imageWidth, roundUp(picture.width(), 8));
    EXPECT_EQ(page->imageHeight, picture.height());
    EXPECT_EQ(describeDifference(page->records,
                                 picture.padded(columns, roundUp(picture.height(), TILE))),
              "");
  }

  quorlin::testing::TempDir temp_;
  RasterPlugin plugin_{quorlin::testing::moduleDir(), "CVF32TG4"};
};

TEST_F(EdmicsPlugin, InitFilterAndGetFileInfoReportTheFormat) {
  FilterDescriptor descriptor;
  std::memset(&descriptor, 0, sizeof descriptor);
  plugin_.initFilter(descriptor);
  EXPECT_STREQ(descriptor.designer, "Corvalen");
  EXPECT_STREQ(descriptor.name, "TG4 Filter");
  EXPECT_EQ(descriptor.version, 0x0130);
  EXPECT_STREQ(descriptor.extension, "TG4");
  EXPECT_STREQ(descriptor.fileTypeText, "(*.TG4) Tiled G4");
  EXPECT_EQ(descriptor.kind, KIND_MONO_RASTER);
  EXPECT_EQ(descriptor.hasSetup, 0);

  const std::string path = writePicture(makeDrawing(1001, 700, 3));
  FileRequest request = requestFor(path);
  request.reserved364 = request.reserved368 = -1;
  ASSERT_EQ(plugin_.getFileInfo(request), 1);
  EXPECT_EQ(request.kind, KIND_MONO_RASTER);
  EXPECT_STREQ(request.formatText, "EDMICS Tiled G4");
  EXPECT_STREQ(request.compressionText, "Group 4");
  EXPECT_EQ(request.width, 1008);  // 8 × bytes per line
  EXPECT_EQ(request.height, 700);
  EXPECT_EQ(request.colors, 2);
  EXPECT_EQ(request.reserved364, 0);
  EXPECT_EQ(request.reserved368, 0);
  EXPECT_EQ(request.fileSize, quorlin::testing::readFileBytes(path).size());
}

TEST_F(EdmicsPlugin, DrawingsComeBackLineForLine) {
  struct Case {
    const char* what;
    int32_t width;
    int32_t height;
    EdmicsOptions options;
  };
  // 32256 is exactly 63 × 512, so the last tile column ends at the picture's edge. The flag-bit
  // case sets bit 15 of every number, which the reader masks off. In the duplicates case the first
  // entry naming a tile is the one that is read.
  const std::vector<Case> cases = {
      {"width not a multiple of the tile or of 8", 1203, 1100, {}},
      {"one line high", 700, 1, {}},
      {"63 tiles across", 32256, 24, {}},
      {"all-white tiles as short entries", 2000, 1600,
       options([](EdmicsOptions& o) { o.emptyAsShort = true; })},
      {"shuffled directory", 1600, 1500, options([](EdmicsOptions& o) { o.shuffleSeed = 7; })},
      {"flag bit set on every entry", 1100, 600,
       options([](EdmicsOptions& o) { o.flagBit = true; })},
      {"duplicate tile numbers, the first wins", 1600, 1500, options([](EdmicsOptions& o) {
         o.shuffleSeed = 11;
         o.duplicates = {0, 2};
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bilevel picture = makeDrawing(c.width, c.height, 5);
    // Leave whole tiles white so that short entries and decoys have room.
    if (c.width >= 1600 && c.height >= 1500)
      for (int32_t y = 512; y < 1024; ++y)
        for (int32_t x = 0; x < 1024; ++x) picture.set(x, y, false);
    expectDecodesTo(writePicture(picture, c.options), picture);
  }
}

// A row's tiles are decoded on several threads, each reading the file on its
// own; however many there are, the picture comes back the same.
TEST_F(EdmicsPlugin, AnyNumberOfDecodingThreadsGivesThePicture) {
  // 2600 × 1100 is a 6 × 3 grid, so each row has more tiles than 1, 2 or 3 threads.
  const Bilevel picture = makeDrawing(2600, 1100, 12);
  const std::string path = writePicture(picture, options([](EdmicsOptions& o) { o.shuffleSeed = 3; }));
  for (const char* threads : {"1", "2", "3", "8"}) {
    SCOPED_TRACE(threads);
    // Each pass sets the thread count variable before decoding the same shuffled file, and the
    // picture must not depend on the value.
    setenv("QUORLIN_TILE_THREADS", threads, 1);
    expectDecodesTo(path, picture);
  }
  // Removes the variable so it doesn't carry over into later tests in the same process.
  unsetenv("QUORLIN_TILE_THREADS");
}

TEST_F(EdmicsPlugin, RealScansComeBackLineForLine) {
  for (const char* name : {"libtiff_testfax4.tiff", "bitmiracle_CCITT_1.TIF",
                           "bitmiracle_CCITT-bounds.tif", "bitmiracle_tiger-minisblack-tile-01_g4.tif",
                           "pillow_g4-fillorder-test.tif"}) {
    SCOPED_TRACE(name);
    const Bilevel picture = readTiff(quorlin::testing::testDataDir() + "/g4/" + name);
    // emptyAsShort stores blank tiles as short entries, so scans with white margins also go
    // through the white-tile path.
    expectDecodesTo(
        writePicture(picture, options([](EdmicsOptions& o) { o.emptyAsShort = true; })), picture);
  }
}

TEST_F(EdmicsPlugin, EntriesUnder67BytesAreWhiteTilesWhoseDataAreNeverRead) {
  const Bilevel picture = makeDrawing(1024, 1024, 9);
  auto entries = edmicsEntries(picture, {});
  for (auto& entry : entries) {
    // 66 is one under the 67-byte limit, so every tile of the 2 × 2 grid must come back white
    // whatever its data hold.
    entry.declaredBytes = 66;
    entry.data.assign(66, 0x00);  // would not decode as anything sensible
  }
  expectDecodesTo(write("white.tg4", edmicsFile(1024, 1024, entries)), Bilevel(1024, 1024));
}

TEST_F(EdmicsPlugin, ATileCutShortIsNoFailure) {
  // 1024 × 512 is two tiles side by side. Dropping the last 10 bytes cuts into tile 1's data, and
  // the read must still succeed.
  auto bytes = edmicsFile(1024, 512, edmicsEntries(makeDrawing(1024, 512, 4), {}));
  bytes.resize(bytes.size() - 10);
  FileRequest request = requestFor(write("cut.tg4", bytes));
  ASSERT_EQ(plugin_.getFileInfo(request), 1);
  ASSERT_EQ(plugin_.getFile(request), 1);
  EXPECT_TRUE(takePage(request, 1024).ok());
}

// A damaged file that is still read says so: which tile, where its data
// stop, and what the lines past that point show.
TEST_F(EdmicsPlugin, ATileCutShortLeavesAWarningNamingIt) {
  auto bytes = edmicsFile(1024, 512, edmicsEntries(makeDrawing(1024, 512, 4), {}));
  // Dropping 300 bytes stops tile 1's data early. The read still succeeds but leaves a CutShort
  // warning as the last error, naming the tile and how the lines past the cut are filled.
  bytes.resize(bytes.size() - 300);
  FileRequest request = requestFor(write("cut.tg4", bytes));
  ASSERT_EQ(plugin_.getFile(request), 1);
  const auto warning = lastError();
  ASSERT_TRUE(warning.has_value());
  EXPECT_EQ(warning->kind, ErrorKind::CutShort);
  EXPECT_NE(warning->message.find("EDMICS tile 1 ends early: its data stop after "), std::string::npos)
      << warning->message;
  EXPECT_NE(warning->message.find(" down it repeats the line above"), std::string::npos) << warning->message;
  EXPECT_TRUE(takePage(request, 1024).ok());

  // A whole file leaves no warning behind.
  FileRequest whole = requestFor(writePicture(makeDrawing(1024, 512, 4)));
  // Plants a stale error first; a clean read must clear it rather than leave it in place.
  QuorlinSetLastErrorText(ERROR_HANDLE_EOF, "left from before");
  ASSERT_EQ(plugin_.getFile(whole), 1);
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_FALSE(lastError().has_value());
  EXPECT_TRUE(takePage(whole, 1024).ok());
}

// Each case damages a good file; both calls must refuse it, leave the request
// as it was and leave nothing allocated.
TEST_F(EdmicsPlugin, DamagedHeadersAreRefusedByBothCalls) {
  // 1100 × 1100 gives 138 bytes per line, 1104 pixels, and a 3 × 3 grid of 9 entries. The patches
  // at bytes 129 and 130 assume the directory starts right after the 128-byte header, so the
  // directory ends at byte 164.
  const auto good = edmicsFile(1100, 1100, edmicsEntries(makeDrawing(1100, 1100, 2), {}));
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    auto bytes = good;
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ErrorKind kind;
  };
  // Without a signature, the header check is what tells an EDMICS file.
  const ErrorKind notEdmics = ErrorKind::NotOfFormat;
  // 4033 bytes per line is 32264 pixels, which needs 64 tiles of 512 and so is OverLimit. A cut at
  // 130 ends inside the first entry (bytes 128 to 131), giving NotOfFormat. A cut at 140 leaves
  // that entry whole but the directory short of 164, giving CutShort.
  const std::vector<Case> cases = {
      {"empty file", {}, notEdmics},
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 100), notEdmics},
      {"directory offset at the file's end", patched(0, {0xFF, 0xFF, 0xFF, 0x7F}), notEdmics},
      {"no lines", patched(4, {0, 0}), notEdmics},
      {"no bytes per line", patched(6, {0, 0}), notEdmics},
      {"first tile number's high byte 0x12", patched(129, {0x12}), notEdmics},
      {"first byte count 0", patched(130, {0, 0}), notEdmics},
      {"first byte count 32768", patched(130, {0x00, 0x80}), notEdmics},
      {"64 tiles across (4033 bytes per line)", patched(6, {0xC1, 0x0F}), ErrorKind::OverLimit},
      {"file ends inside the first entry", std::vector<uint8_t>(good.begin(), good.begin() + 130), notEdmics},
      {"file ends inside the directory", std::vector<uint8_t>(good.begin(), good.begin() + 140),
       ErrorKind::CutShort},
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
    EXPECT_EQ(plugin_.getFile(request), 0);
    EXPECT_EQ(lastErrorKind(), c.kind);
    EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0);
    EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
  }
  // A file that doesn't exist fails when it is opened, before any format check, so the error kind
  // is InputOutput rather than NotOfFormat.
  FileRequest missing = requestFor(temp_.file("missing.tg4"));
  EXPECT_EQ(plugin_.getFileInfo(missing), 0);
  EXPECT_EQ(lastErrorKind(), ErrorKind::InputOutput);
  EXPECT_EQ(plugin_.getFile(missing), 0);
  EXPECT_EQ(lastErrorKind(), ErrorKind::InputOutput);
}

TEST_F(EdmicsPlugin, GetFileCopiesTheRequestSizeIntoThePageEntry) {
  FileRequest request = requestFor(writePicture(makeDrawing(600, 600, 1)));
  // Sets the request's size to values no file could give, showing that GetFile copies them into
  // the page entry unchanged while the image size still comes from the file.
  request.width = 77;
  request.height = -5;
  ASSERT_EQ(plugin_.getFile(request), 1);
  auto page = takePage(request, 1024);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->entryWidth, 77);
  EXPECT_EQ(page->entryHeight, -5);
  EXPECT_EQ(page->imageWidth, 600);
}

// These are globals because the callback is a plain function with no context; each case clears
// them before its read.
std::vector<int32_t> reported;
int32_t stopAfter = 0;
int32_t WINAPI recordProgress(int32_t percent) {
  reported.push_back(percent);
  // Returns nonzero until the stopAfter-th report, then 0, and with stopAfter 0 it never cancels.
  // With stopAfter 3, the third report, 66, is the one that returns 0.
  return stopAfter == 0 || static_cast<int32_t>(reported.size()) < stopAfter;
}

TEST_F(EdmicsPlugin, ProgressFollowsEachRowAndAZeroCancelsWithNothingLeft) {
  const std::string threeRows = writePicture(makeDrawing(700, 1300, 6), {}, "three.tg4");
  const std::string oneRow = writePicture(makeDrawing(700, 300, 6), {}, "one.tg4");
  UniquePointerHandle progress(QuorlinRegisterPointer(reinterpret_cast<void*>(&recordProgress)));
  struct Case {
    std::string path;
    int32_t stopAfter;
    std::vector<int32_t> expected;
  };
  // 1300 lines make 3 tile rows and 300 lines make 1. A report comes at 0 and after each row,
  // rounded down: 0, 33, 66, 100.
  const std::vector<Case> cases = {
      {threeRows, 0, {0, 33, 66, 100}},
      {oneRow, 0, {0, 100}},
      {threeRows, 1, {0}},
      {threeRows, 3, {0, 33, 66}},
      {threeRows, 4, {0, 33, 66, 100}},  // even the closing report cancels
  };
  const size_t blocks = QuorlinLiveGlobalBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.path << " stopping at report " << c.stopAfter);
    reported.clear();
    stopAfter = c.stopAfter;
    FileRequest request = requestFor(c.path, progress.get());
    ASSERT_EQ(plugin_.getFileInfo(request), 1);
    const int32_t result = plugin_.getFile(request);
    EXPECT_EQ(reported, c.expected);
    if (c.stopAfter == 0) {
      ASSERT_EQ(result, 1);
      EXPECT_TRUE(takePage(request, 1024).ok());
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(lastErrorKind(), ErrorKind::Stopped);
      // A cancelled read hands back no page table and no pages.
      EXPECT_EQ(request.pageTable, 0u);
      EXPECT_EQ(request.pageCount, 0);
    }
    EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
  }
}

}  // namespace
