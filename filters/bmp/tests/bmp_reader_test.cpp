// GetFileInfo and GetFile as the engine calls them, on small made-up files.
#include <gtest/gtest.h>

#include <cstring>

#include "bmp_test_support.h"
#include "quorlin/bmp/dib_header.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::bmp::testing;

class BmpReading : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plugin_.loaded()); }

  FileRequest requestFor(const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.file("picture.bmp");
    quorlin::testing::writeFileBytes(path, bytes);
    return fileRequest(path);
  }

  // Reads `bytes` from a file and returns the page's entry and image bytes.
  PageEntry readPage(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& image, FileRequest* out = nullptr) {
    FileRequest request = requestFor(bytes);
    PageEntry entry{};
    EXPECT_EQ(plugin_.info(&request), 1);
    EXPECT_EQ(plugin_.file(&request, 0), 1);
    if (request.pageTable == 0) return entry;
    {
      GlobalLockGuard table(request.pageTable);
      std::memcpy(&entry, table.data(), sizeof entry);
    }
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions that
    // return void. Both calls must report 1.
    image = blockBytes(entry.image);
    if (out) *out = request;
    releasePage(request, request.kind == KIND_MONO_RASTER);
    return entry;
  }

  Plugin plugin_;
  quorlin::testing::TempDir dir_;
};

BmpRecipe eightBit(int32_t width, int32_t height) {
  BmpRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.colours.assign(256, 0x123456);
  recipe.pixels.assign(DibRowStride(static_cast<uint32_t>(width), 8) * static_cast<size_t>(std::abs(height)), 7);
  return recipe;
}

TEST_F(BmpReading, InitFilterDescribesTheWriterAndKeepsBytesAfterEachText) {
  FilterDescriptor descriptor;
  std::memset(&descriptor, 0, sizeof descriptor);
  std::memset(descriptor.fileTypeText, 'x', sizeof descriptor.fileTypeText);
  plugin_.init(&descriptor, 0, 0);
  EXPECT_STREQ(descriptor.designer, "Corvalen");
  EXPECT_STREQ(descriptor.name, "BMP Filter");
  EXPECT_EQ(descriptor.version, 0x0150);
  EXPECT_STREQ(descriptor.extension, "BMP");
  EXPECT_STREQ(descriptor.fileTypeText, "(*.BMP) Windows Bitmap");
  EXPECT_EQ(descriptor.fileTypeText[23], 'x');
  EXPECT_EQ(descriptor.kind, KIND_COLOR_RASTER);
  EXPECT_EQ(descriptor.writerCode, 10);
  EXPECT_EQ(reinterpret_cast<void*>(plugin_.save),
            reinterpret_cast<void*>(GetProcAddress(plugin_.module.get(), "SaveData")));
}

TEST_F(BmpReading, FileInfoReportsKindFormatCompressionAndColours) {
  const struct {
    uint16_t bits;
    uint32_t compression;
    uint16_t kind;
    const char* format;
    const char* compressionText;
    int32_t colors;
  } cases[] = {
      {1, 0, KIND_MONO_RASTER, "Monochrome Raster", "None", 2},
      {4, 0, KIND_COLOR_RASTER, "Color Bitmap", "None", 16},
      {4, 2, KIND_COLOR_RASTER, "Color Bitmap", "RLE", 16},
      {8, 1, KIND_COLOR_RASTER, "Color Bitmap", "RLE", 256},
      {16, 3, KIND_COLOR_RASTER, "Color Bitmap", "", 65536},
      {24, 0, KIND_COLOR_RASTER, "Color Bitmap", "None", 16777216},
      {32, 0, KIND_COLOR_RASTER, "Color Bitmap", "None", 16777216},
  };
  for (const auto& c : cases) {
    BmpRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.bitCount = c.bits;
    recipe.compression = c.compression;
    if (c.bits <= 8) recipe.colours.assign(size_t{1} << c.bits, 0);
    if (c.compression == 3) recipe.colours = {0xF800, 0x07E0, 0x001F};  // the three masks
    recipe.pixels.assign(DibRowStride(3, c.bits) * 2, 0);
    const auto bytes = makeBmp(recipe);
    FileRequest request = requestFor(bytes);
    request.reserved364 = request.reserved368 = -1;
    ASSERT_EQ(plugin_.info(&request), 1) << c.bits;
    EXPECT_EQ(request.kind, c.kind) << c.bits;
    EXPECT_STREQ(request.formatText, c.format) << c.bits;
    EXPECT_STREQ(request.compressionText, c.compressionText) << c.bits;
    EXPECT_EQ(request.colors, c.colors) << c.bits;
    EXPECT_EQ(request.width, 3);
    EXPECT_EQ(request.height, 2);
    EXPECT_EQ(request.fileSize, bytes.size());
    EXPECT_EQ(request.reserved364, 0);
    EXPECT_EQ(request.reserved368, 0);
  }
}

TEST_F(BmpReading, RefusedSourcesLeaveTheRecordAsItWas) {
  auto rowsShort = makeBmp(eightBit(4, 4));
  rowsShort.pop_back();
  BmpRecipe tableShort = eightBit(4, 4);
  tableShort.colorsUsed = 300;  // the table would swallow the rows and more
  BmpRecipe huge = eightBit(1, 1);
  huge.width = 0x7FFFFFFF;
  huge.height = 0x7FFFFFFF;  // width × height × bits overflows 32 and 64 bits alike
  BmpRecipe wideBilevel;
  wideBilevel.width = 32768;
  wideBilevel.bitCount = 1;
  wideBilevel.colours = {0, 0xFFFFFF};
  wideBilevel.pixels.assign(4096, 0);
  auto notBmp = makeBmp(eightBit(2, 2));
  notBmp[1] = 'A';
  const auto full = makeBmp(eightBit(2, 2));
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    ErrorKind kind;
  } cases[] = {
      {"53 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 53), ErrorKind::CutShort},
      {"header named longer than the file", std::vector<uint8_t>(full.begin(), full.begin() + 40),
       ErrorKind::CutShort},
      {"rows past the end", rowsShort, ErrorKind::CutShort},
      {"colour table past the end", makeBmp(tableShort), ErrorKind::CutShort},
      {"size product overflows", makeBmp(huge), ErrorKind::OverLimit},
      {"bilevel wider than a run image", makeBmp(wideBilevel), ErrorKind::OverLimit},
      {"not BM", notBmp, ErrorKind::NotOfFormat},
  };
  for (const auto& c : cases) {
    for (bool fromMemory : {false, true}) {
      UniqueGlobal memory;
      FileRequest request = fromMemory ? memoryRequest(c.bytes, memory) : requestFor(c.bytes);
      std::memset(request.formatText, 'z', sizeof request.formatText);
      request.width = 99;
      const FileRequest before = request;
      EXPECT_EQ(plugin_.info(&request), 0) << c.what;
      EXPECT_EQ(lastErrorKind(), c.kind) << c.what;
      EXPECT_EQ(std::memcmp(&before, &request, sizeof request), 0) << c.what;
      EXPECT_EQ(plugin_.file(&request, 0), 0) << c.what;
      EXPECT_EQ(lastErrorKind(), c.kind) << c.what;
      EXPECT_EQ(request.pageTable, 0u) << c.what;
    }
  }
  FileRequest missing = fileRequest(dir_.file("absent.bmp"));
  EXPECT_EQ(plugin_.info(&missing), 0);
  EXPECT_EQ(lastErrorKind(), ErrorKind::InputOutput);
  EXPECT_EQ(plugin_.file(&missing, 0), 0);
  EXPECT_EQ(lastErrorKind(), ErrorKind::InputOutput);
}

TEST_F(BmpReading, InfoHeaderDibIsTheFileFromOffset14WithTheTableAsPalette) {
  BmpRecipe recipe = eightBit(5, 3);
  recipe.colorsUsed = 16;
  recipe.colours.resize(16);
  for (uint32_t i = 0; i < 16; ++i) recipe.colours[i] = 0x010203 * i;
  const auto bytes = makeBmp(recipe);
  FileRequest request = requestFor(bytes);
  ASSERT_EQ(plugin_.info(&request), 1);
  ASSERT_EQ(plugin_.file(&request, 0), 1);
  EXPECT_EQ(request.pageCount, 1);
  {
    GlobalLockGuard table(request.pageTable);
    ASSERT_EQ(table.size(), sizeof(PageEntry));
    const auto* entry = reinterpret_cast<const PageEntry*>(table.data());
    EXPECT_EQ(blockBytes(entry->image), std::vector<uint8_t>(bytes.begin() + 14, bytes.end()));
    EXPECT_EQ(entry->width, 5);
    EXPECT_EQ(entry->height, 3);
    EXPECT_EQ(entry->bounds[0], 0);
    EXPECT_EQ(entry->bounds[2], 5);
    EXPECT_EQ(entry->bounds[3], 3);
    ASSERT_EQ(GetPaletteEntries(entry->palette, 0, 0, nullptr), 16u);
    PALETTEENTRY last{};
    GetPaletteEntries(entry->palette, 15, 1, &last);
    EXPECT_EQ(last.peRed, 15 * 1);
    EXPECT_EQ(last.peGreen, 15 * 2);
    EXPECT_EQ(last.peBlue, 15 * 3);
    EXPECT_EQ(last.peFlags, 0);
  }
  releasePage(request, false);
}

TEST_F(BmpReading, CoreHeaderBecomesAFortyByteHeaderWithFourByteEntries) {
  BmpRecipe recipe = eightBit(3, 2);
  recipe.headerSize = 12;
  for (uint32_t i = 0; i < 256; ++i) recipe.colours[i] = i << 16 | (255 - i);
  for (size_t i = 0; i < recipe.pixels.size(); ++i) recipe.pixels[i] = static_cast<uint8_t>(i);
  const auto bytes = makeBmp(recipe);
  std::vector<uint8_t> dib;
  readPage(bytes, dib);
  ASSERT_EQ(dib.size(), bytes.size() + 256 + 14);
  const auto header = readDibHeader(dib);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size, 40u);
  EXPECT_EQ(header->width, 3);
  EXPECT_EQ(header->height, 2);
  EXPECT_EQ(header->bitCount, 8);
  EXPECT_EQ(header->compression, 0u);
  EXPECT_EQ(header->colorsUsed, 256u);
  const uint8_t entry7[4] = {248, 0, 7, 0};  // blue, green, red, reserved
  EXPECT_EQ(std::memcmp(dib.data() + 40 + 4 * 7, entry7, 4), 0);
  EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 40 + 1024, dib.end()), recipe.pixels);
}

TEST_F(BmpReading, PalettesByBitCount) {
  BmpRecipe truecolour;
  truecolour.bitCount = 24;
  truecolour.pixels.assign(4, 0);
  BmpRecipe highcolour;
  highcolour.bitCount = 16;
  highcolour.pixels.assign(4, 0);
  std::vector<uint8_t> dib;
  const PageEntry cube = [&] {
    FileRequest request = requestFor(makeBmp(truecolour));
    EXPECT_EQ(plugin_.info(&request), 1);
    EXPECT_EQ(plugin_.file(&request, 0), 1);
    PageEntry entry{};
    GlobalLockGuard table(request.pageTable);
    std::memcpy(&entry, table.data(), sizeof entry);
    std::vector<PALETTEENTRY> entries(256);
    EXPECT_EQ(GetPaletteEntries(entry.palette, 0, 256, entries.data()), 256u);
    for (unsigned i : {0u, 9u, 77u, 255u}) {
      EXPECT_EQ(entries[i].peRed, (i % 8) * 32) << i;
      EXPECT_EQ(entries[i].peGreen, (i / 8 % 8) * 32) << i;
      EXPECT_EQ(entries[i].peBlue, (i / 64) * 64) << i;
    }
    table.unlock();
    releasePage(request, false);
    return entry;
  }();
  EXPECT_NE(cube.palette, 0u);
  EXPECT_EQ(readPage(makeBmp(highcolour), dib).palette, 0u);
}

TEST_F(BmpReading, NegativeHeightColourStaysTopDownAndBilevelConvertsInStoredOrder) {
  const auto colour = makeBmp(eightBit(2, -3));
  std::vector<uint8_t> dib;
  FileRequest request;
  const PageEntry entry = readPage(colour, dib, &request);
  EXPECT_EQ(request.height, -3);
  EXPECT_EQ(entry.height, -3);
  EXPECT_EQ(entry.bounds[3], -3);
  EXPECT_EQ(dib, std::vector<uint8_t>(colour.begin() + 14, colour.end()));

  BmpRecipe bilevel;
  bilevel.width = 8;
  bilevel.height = -2;
  bilevel.bitCount = 1;
  bilevel.colours = {0xFFFFFF, 0};
  bilevel.pixels = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};  // stored top row first
  FileRequest mono = requestFor(makeBmp(bilevel));
  ASSERT_EQ(plugin_.info(&mono), 1);
  EXPECT_EQ(mono.height, 2);  // a run image always runs from the top
  ASSERT_EQ(plugin_.file(&mono, 0), 1);
  {
    GlobalLockGuard table(mono.pageTable);
    const auto rows = drawRunImage(reinterpret_cast<const PageEntry*>(table.data())->image);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0][0] && !rows[0][4]);
    EXPECT_TRUE(!rows[1][0] && rows[1][4]);
  }
  releasePage(mono, true);
}

std::vector<int32_t>* g_progressCalls = nullptr;
int32_t g_stopAt = -1;
int32_t WINAPI recordProgress(int32_t percent) {
  g_progressCalls->push_back(percent);
  return static_cast<int32_t>(g_progressCalls->size()) != g_stopAt;
}

TEST_F(BmpReading, ProgressAfterEachChunkAndCancelFreesEverything) {
  // 65536 bytes follow the header size: two chunks.
  const auto bytes = makeBmp(eightBit(4, (65536 + 18 - 14 - 40 - 1024) / 4));
  ASSERT_EQ(bytes.size(), 65536u + 18);
  std::vector<int32_t> calls;
  g_progressCalls = &calls;
  UniquePointerHandle progress(QuorlinRegisterPointer(reinterpret_cast<void*>(&recordProgress)));
  for (bool fromMemory : {false, true}) {
    calls.clear();
    g_stopAt = -1;
    UniqueGlobal memory;
    FileRequest request = fromMemory ? memoryRequest(bytes, memory) : requestFor(bytes);
    request.progress = progress.get();
    ASSERT_EQ(plugin_.info(&request), 1);
    ASSERT_EQ(plugin_.file(&request, 0), 1);
    EXPECT_EQ(calls, (std::vector<int32_t>{50, 100}));
    releasePage(request, false);

    calls.clear();
    g_stopAt = 1;
    const size_t blocks = QuorlinLiveGlobalBlocks();
    request.pageCount = 5;
    EXPECT_EQ(plugin_.file(&request, 0), 0);
    EXPECT_EQ(calls, std::vector<int32_t>{50});
    EXPECT_EQ(request.pageTable, 0u);
    EXPECT_EQ(request.pageCount, 0);
    EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
  }
  g_progressCalls = nullptr;
}

TEST_F(BmpReading, GetFileCopiesWhateverSizeTheRecordHolds) {
  FileRequest request = requestFor(makeBmp(eightBit(4, 4)));
  request.width = 7;
  request.height = 9;
  ASSERT_EQ(plugin_.file(&request, 0), 1);
  {
    GlobalLockGuard table(request.pageTable);
    const auto* entry = reinterpret_cast<const PageEntry*>(table.data());
    EXPECT_EQ(entry->width, 7);
    EXPECT_EQ(entry->height, 9);
  }
  releasePage(request, false);
}

}  // namespace
