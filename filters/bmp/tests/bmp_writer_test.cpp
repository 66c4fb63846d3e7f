// SaveData and QueryCompression as the engine calls them.
#include <gtest/gtest.h>

#include <filesystem>

#include "bmp_test_support.h"
#include "quorlin/bmp/dib_header.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::bmp::testing;

// Drops the 14-byte file header that makeBmp puts first, leaving the packed DIB that SaveData
// takes from a memory block.
std::vector<uint8_t> dibOf(const BmpRecipe& recipe) {
  const auto file = makeBmp(recipe);
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// A 2 x 2 DIB with `entries` grey table entries whatever colorsUsed says; the pixels are filler,
// DibRowStride(2, bits) bytes a row, e.g. 4 at 1 bit and 8 at 24 bits.
BmpRecipe dibSpec(uint16_t bits, uint32_t colorsUsed, size_t entries, uint32_t compression = 0) {
  BmpRecipe recipe;
  recipe.width = 2;
  recipe.height = 2;
  recipe.bitCount = bits;
  recipe.colorsUsed = colorsUsed;
  recipe.compression = compression;
  recipe.colours.assign(entries, 0x808080);
  recipe.pixels.assign(DibRowStride(2, bits) * 2, 0x5A);
  return recipe;
}

// The callback is a bare function pointer, so it reaches the test's list through this global,
// which is cleared when the test ends.
std::vector<int32_t>* g_calls = nullptr;
// Checks the argument order: progressArg first, zeros either side of the percentage, which is
// recorded in call order.
int32_t WINAPIV recordSaveProgress(int32_t arg, int32_t zero1, int32_t percent, int32_t zero2) {
  EXPECT_EQ(arg, 4242);
  EXPECT_EQ(zero1, 0);
  EXPECT_EQ(zero2, 0);
  g_calls->push_back(percent);
  return 0;
}

class BmpWriting : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plugin_.loaded()); }

  // Image type 1 is the one saved (type 2 writes nothing); progress 0 means no callback, and 4242
  // is what recordSaveProgress expects back.
  int32_t save(const std::string& path, const std::vector<uint8_t>& dib, DWORD progress = 0) {
    UniqueGlobal block = blockWith(dib);
    SaveRequest request{};
    request.imageType = 1;
    request.image = block.get();
    request.progress = progress;
    request.progressArg = 4242;
    return plugin_.save(path.c_str(), &request);
  }

  Plugin plugin_;
  quorlin::testing::TempDir dir_;
};

// Offsets are 14 + 40 plus table and masks: 1 bit with 2 four-byte entries gives 62; colorsUsed 0
// at 8 bits means 256 entries, 1078; colorsUsed 16 gives 118; 24 bits has no table, 54; bit fields
// add 12 bytes of masks, 66.
TEST_F(BmpWriting, FileHeaderNamesTheSizeAndWhereThePixelsStart) {
  const struct {
    const char* what;
    BmpRecipe recipe;
    uint32_t pixelOffset;
  } cases[] = {
      {"1-bit, two entries", dibSpec(1, 0, 2), 62},
      {"8-bit, colours used 0", dibSpec(8, 0, 256), 1078},
      {"8-bit, colours used 16", dibSpec(8, 16, 16), 118},
      {"24-bit", dibSpec(24, 0, 0), 54},
      {"16-bit with its three masks", dibSpec(16, 0, 3, 3), 66},
  };
  for (const auto& c : cases) {
    const auto dib = dibOf(c.recipe);
    const std::string path = dir_.file("out.bmp");
    ASSERT_EQ(save(path, dib), SAVE_WRITTEN) << c.what;
    const auto written = quorlin::testing::readFileBytes(path);
    ASSERT_EQ(written.size(), dib.size() + 14) << c.what;
    const ByteReader in(written);
    // 0x4D42 is the BM signature read little-endian, followed by the file size and a zero reserved
    // field.
    EXPECT_EQ(*in.u16(0), 0x4D42) << c.what;
    EXPECT_EQ(*in.u32(2), dib.size() + 14) << c.what;
    EXPECT_EQ(*in.u32(6), 0u) << c.what;
    EXPECT_EQ(*in.u32(10), c.pixelOffset) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 14, written.end()), dib) << c.what;
  }
}

// One entry per step with repeats dropped: 1000 bytes give 0 to 99 once each; 40 bytes give i *
// 100 / 40 for 40 steps (0, 2, 5, 7, ...); 250 bytes give 125 two-byte steps of i * 200 / 250, so
// steps 0 and 1 share a single 0.
TEST_F(BmpWriting, ProgressBeforeEachStepWhoseWholePercentageChanged) {
  std::vector<int32_t> calls;
  g_calls = &calls;
  UniquePointerHandle progress(QuorlinRegisterPointer(reinterpret_cast<void*>(&recordSaveProgress)));
  const struct {
    size_t bytes;
    std::vector<int32_t> expected;
  } cases[] = {
      {1000, [] { std::vector<int32_t> v; for (int i = 0; i < 100; ++i) v.push_back(i); return v; }()},
      {40, [] { std::vector<int32_t> v; for (int i = 0; i < 40; ++i) v.push_back(i * 100 / 40); return v; }()},
      {250, [] { std::vector<int32_t> v; for (int i = 0; i < 125; ++i) { int p = i * 2 * 100 / 250; if (v.empty() || v.back() != p) v.push_back(p); } return v; }()},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> dib(c.bytes, 0x33);
    putU32(dib.data(), 40);
    calls.clear();
    const std::string path = dir_.file("steps.bmp");
    ASSERT_EQ(save(path, dib, progress.get()), SAVE_WRITTEN);
    EXPECT_EQ(calls, c.expected) << c.bytes;
    EXPECT_EQ(quorlin::testing::readFileBytes(path).size(), c.bytes + 14);
  }
  calls.clear();
  ASSERT_EQ(save(dir_.file("quiet.bmp"), std::vector<uint8_t>(64, 0x28), 0), SAVE_WRITTEN);
  EXPECT_TRUE(calls.empty());
  g_calls = nullptr;
}

// These requests still report SAVE_WRITTEN but must create no file, so only the existence check
// tells them apart from a save.
TEST_F(BmpWriting, ResultCodesAndWhenNothingIsWritten) {
  const auto dib = dibOf(dibSpec(24, 0, 0));
  UniqueGlobal block = blockWith(dib);
  UniqueGlobal tiny = blockWith(std::vector<uint8_t>{40, 0, 0, 0, 1, 0});
  const std::string path = dir_.file("nothing.bmp");
  const struct {
    const char* what;
    int32_t imageType;
    HGLOBAL image;
  } nothing[] = {
      {"another image type", 2, block.get()},
      {"a handle that cannot be locked", 1, 0x7777},
      {"a block too small for its header", 1, tiny.get()},
  };
  for (const auto& c : nothing) {
    SaveRequest request{};
    request.imageType = c.imageType;
    request.image = c.image;
    EXPECT_EQ(plugin_.save(path.c_str(), &request), SAVE_WRITTEN) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
  }
  EXPECT_EQ(save(dir_.file("no/such/folder/x.bmp"), dib), SAVE_CANNOT_CREATE);
  EXPECT_EQ(lastErrorKind(), ErrorKind::InputOutput);
  // Where /dev/full exists, opening it succeeds and every write fails for lack of space, which
  // reaches the write-failure code.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(save("/dev/full", dib), SAVE_WRITE_FAILED);
    EXPECT_EQ(lastErrorKind(), ErrorKind::InputOutput);
  }
}

// The DIB handle is read while the page table is locked; the page is released only after SaveData
// has read the DIB, since the DIB belongs to it.
TEST_F(BmpWriting, ASuiteFileReadAndSavedComesBackByteForByte) {
  const std::string original = quorlin::testing::testDataDir() + "/bmp/g/pal8.bmp";
  FileRequest request = fileRequest(original);
  ASSERT_EQ(plugin_.info(&request), 1);
  ASSERT_EQ(plugin_.file(&request, 0), 1);
  HGLOBAL dib = 0;
  {
    GlobalLockGuard table(request.pageTable);
    dib = reinterpret_cast<const PageEntry*>(table.data())->image;
  }
  SaveRequest save{};
  save.imageType = 1;
  save.image = dib;
  const std::string copy = dir_.file("copy.bmp");
  EXPECT_EQ(plugin_.save(copy.c_str(), &save), SAVE_WRITTEN);
  releasePage(request, false);
  EXPECT_EQ(quorlin::testing::readFileBytes(copy), quorlin::testing::readFileBytes(original));
}

// answer starts at -1 to show when it is left alone: question 2 gets result 0 yet answer 1
// whatever the block, while 16- and 32-bit DIBs, short blocks and other questions get 0 with the
// answer untouched.
TEST_F(BmpWriting, QueryCompressionAnswers) {
  const struct {
    const char* what;
    std::vector<uint8_t> block;
    int32_t question;
    int32_t result;
    int32_t answer;  // -1: left alone
  } cases[] = {
      {"1-bit", dibOf(dibSpec(1, 0, 2)), 1, 1, 1},
      {"4-bit", dibOf(dibSpec(4, 0, 16)), 1, 1, 1},
      {"8-bit", dibOf(dibSpec(8, 0, 256)), 1, 1, 1},
      {"24-bit", dibOf(dibSpec(24, 0, 0)), 1, 1, 1},
      {"16-bit", dibOf(dibSpec(16, 0, 0)), 1, 0, -1},
      {"32-bit", dibOf(dibSpec(32, 0, 0)), 1, 0, -1},
      {"too small for its header", {40, 0, 0, 0, 2, 0, 0, 0}, 1, 0, -1},
      {"question 2", {1}, 2, 0, 1},
      {"another question", dibOf(dibSpec(8, 0, 256)), 5, 0, -1},
  };
  for (const auto& c : cases) {
    UniqueGlobal block = blockWith(c.block);
    int32_t answer = -1;
    EXPECT_EQ(plugin_.query(&answer, block.get(), c.question), c.result) << c.what;
    EXPECT_EQ(answer, c.answer) << c.what;
    // The low byte of GlobalFlags is the lock count, so each query must unlock what it locked.
    EXPECT_EQ(GlobalFlags(block.get()) & 0xFF, 0u) << c.what << ": left locked";
  }
  int32_t answer = -1;
  // A null handle gives 0 and leaves the answer alone.
  EXPECT_EQ(plugin_.query(&answer, 0, 1), 0);
  EXPECT_EQ(answer, -1);
}

}  // namespace
