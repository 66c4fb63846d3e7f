// The BMP Suite through the plug-in, as the engine calls it: every good file
// is read and its pixels equal the reference picture; questionable files are
// read or refused as this filter decides; bad files never do harm.
#include <gtest/gtest.h>

#include <cstring>

#include "bmp_test_support.h"
#include "quorlin/bmp/dib_header.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using namespace quorlin::bmp::testing;

std::string suiteFile(const std::string& name) { return quorlin::testing::testDataDir() + "/bmp/" + name; }

struct Page {
  FileRequest request{};
  PageEntry entry{};
  std::vector<uint8_t> image;  // the DIB's bytes (colour pages)
  std::vector<std::vector<bool>> black;  // the drawn run image (bilevel pages)
  std::vector<PALETTEENTRY> palette;
};

// Reads `name` through GetFileInfo and GetFile, from its file or from memory,
// copies what came back, and frees it as the engine would.
::testing::AssertionResult readPage(const Plugin& plugin, const std::string& name, bool fromMemory, Page& page) {
  UniqueGlobal memory;
  page.request = fromMemory ? memoryRequest(quorlin::testing::readFileBytes(suiteFile(name)), memory)
                            : fileRequest(suiteFile(name));
  if (plugin.info(&page.request) != 1) return ::testing::AssertionFailure() << "GetFileInfo refused";
  if (plugin.file(&page.request, 0) != 1) return ::testing::AssertionFailure() << "GetFile failed";
  {
    GlobalLockGuard table(page.request.pageTable);
    std::memcpy(&page.entry, table.data(), sizeof page.entry);
  }
  const bool mono = page.request.kind == KIND_MONO_RASTER;
  if (mono) page.black = drawRunImage(page.entry.image);
  else page.image = blockBytes(page.entry.image);
  if (page.entry.palette) {
    page.palette.resize(GetPaletteEntries(page.entry.palette, 0, 0, nullptr));
    GetPaletteEntries(page.entry.palette, 0, static_cast<UINT>(page.palette.size()), page.palette.data());
  }
  releasePage(page.request, mono);
  return ::testing::AssertionSuccess();
}

void expectSamePicture(const RgbImage& actual, const RgbImage& expected, const std::string& name) {
  ASSERT_EQ(actual.width, expected.width) << name;
  ASSERT_EQ(actual.height, expected.height) << name;
  int wrong = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      if (actual.at(x, y) != expected.at(x, y) && wrong++ < 3)
        ADD_FAILURE() << name << " pixel " << x << "," << y << std::hex << ": " << actual.at(x, y)
                      << " expected " << expected.at(x, y);
    }
  }
  EXPECT_EQ(wrong, 0) << name;
}

// The page palette repeats the DIB's colour table.
void expectPaletteMatchesTable(const Page& page, const std::string& name) {
  const auto header = readDibHeader(page.image);
  ASSERT_TRUE(header);
  const uint32_t at = DibColorTableOffset(*header);
  for (size_t i = 0; i < page.palette.size() && i < DibColorCount(*header); ++i) {
    const uint8_t* bgr = page.image.data() + at + 4 * i;
    EXPECT_EQ(page.palette[i].peRed, bgr[2]) << name << " entry " << i;
    EXPECT_EQ(page.palette[i].peBlue, bgr[0]) << name << " entry " << i;
  }
}

struct Reference {
  const char* file;
  const char* png;
};

class Suite : public ::testing::TestWithParam<bool> {
 protected:
  Plugin plugin_;
};

TEST_P(Suite, EveryGoodColourFileEqualsItsReference) {
  ASSERT_TRUE(plugin_.loaded());
  const Reference good[] = {
      {"g/pal4.bmp", "pal4"},         {"g/pal4gs.bmp", "pal4gs"},       {"g/pal4rle.bmp", "pal4"},
      {"g/pal8.bmp", "pal8"},         {"g/pal8-0.bmp", "pal8"},         {"g/pal8gs.bmp", "pal8gs"},
      {"g/pal8rle.bmp", "pal8"},      {"g/pal8topdown.bmp", "pal8"},    {"g/pal8os2.bmp", "pal8"},
      {"g/pal8v4.bmp", "pal8"},       {"g/pal8v5.bmp", "pal8"},         {"g/pal8w124.bmp", "pal8w124"},
      {"g/pal8w125.bmp", "pal8w125"}, {"g/pal8w126.bmp", "pal8w126"},   {"g/pal8nonsquare.bmp", "pal8nonsquare-e"},
      {"g/rgb16.bmp", "rgb16"},       {"g/rgb16bfdef.bmp", "rgb16"},    {"g/rgb16-565.bmp", "rgb16-565"},
      {"g/rgb16-565pal.bmp", "rgb16-565"}, {"g/rgb24.bmp", "rgb24"},    {"g/rgb24pal.bmp", "rgb24"},
      {"g/rgb32.bmp", "rgb24"},       {"g/rgb32bf.bmp", "rgb24"},       {"g/rgb32bfdef.bmp", "rgb24"},
  };
  for (const Reference& ref : good) {
    Page page;
    ASSERT_TRUE(readPage(plugin_, ref.file, GetParam(), page)) << ref.file;
    EXPECT_EQ(page.request.kind, KIND_COLOR_RASTER) << ref.file;
    expectPaletteMatchesTable(page, ref.file);
    expectSamePicture(decodeDib(page.image), readPng(suiteFile("ref/") + ref.png + ".png"), ref.file);
  }
}

TEST_P(Suite, GoodBilevelFilesAreBlackExactlyWhereTheColourTableSays) {
  ASSERT_TRUE(plugin_.loaded());
  const Reference good[] = {{"g/pal1.bmp", "pal1"}, {"g/pal1wb.bmp", "pal1"}, {"g/pal1bg.bmp", "pal1bg"}};
  for (const Reference& ref : good) {
    Page page;
    ASSERT_TRUE(readPage(plugin_, ref.file, GetParam(), page)) << ref.file;
    EXPECT_EQ(page.request.kind, KIND_MONO_RASTER) << ref.file;
    EXPECT_EQ(page.request.colors, 2) << ref.file;
    // Entry 0 pure white: set bits (entry 1) are black; otherwise clear bits (entry 0).
    const auto file = quorlin::testing::readFileBytes(suiteFile(ref.file));
    const uint8_t* table = file.data() + 54;
    const bool entry0White = table[0] == 0xFF && table[1] == 0xFF && table[2] == 0xFF;
    const uint8_t* blackEntry = table + (entry0White ? 4 : 0);
    const uint32_t blackColour = uint32_t{blackEntry[2]} << 16 | uint32_t{blackEntry[1]} << 8 | blackEntry[0];
    const RgbImage reference = readPng(suiteFile("ref/") + ref.png + ".png");
    ASSERT_EQ(page.black.size(), static_cast<size_t>(reference.height));
    int wrong = 0;
    for (int y = 0; y < reference.height; ++y) {
      for (int x = 0; x < reference.width; ++x) wrong += page.black[y][x] != (reference.at(x, y) == blackColour);
    }
    EXPECT_EQ(wrong, 0) << ref.file;
  }
}

TEST_P(Suite, QuestionableFilesAreReadOrRefusedAsDecided) {
  ASSERT_TRUE(plugin_.loaded());
  enum Outcome { Refused, Read, MatchesReference };
  const struct {
    const char* file;
    Outcome outcome;
    const char* png;
    ErrorKind refusal = ErrorKind::Malformed;
  } cases[] = {
      {"q/pal8os2v2.bmp", MatchesReference, "pal8"},  // 64-byte header, BITMAPINFOHEADER-compatible
      {"q/pal8oversizepal.bmp", MatchesReference, "pal8"},
      {"q/rgb24largepal.bmp", MatchesReference, "rgb24"},
      {"q/rgb32h52.bmp", MatchesReference, "rgb24"},
      {"q/pal4rletrns.bmp", MatchesReference, "pal4rletrns-0"},  // unreached pixels stay index 0
      {"q/pal8rletrns.bmp", MatchesReference, "pal8rletrns-0"},
      {"q/pal4rlecut.bmp", MatchesReference, "pal4rlecut-0"},
      {"q/pal8rlecut.bmp", MatchesReference, "pal8rlecut-0"},
      {"q/pal8offs.bmp", Read, nullptr},     // pixel offset not honoured: rows follow the table
      {"q/rgb24rle24.bmp", Read, nullptr},   // unknown coding passed on undecoded
      {"q/rgba32abf.bmp", Read, nullptr},
      {"q/pal1p1.bmp", Read, nullptr},       // one colour: a run image all the same
      {"q/pal8os2sp.bmp", Refused, nullptr, ErrorKind::CutShort},  // short core palette: rows would run past the end
      {"q/pal8os2v2-16.bmp", Refused, nullptr},  // 16-byte header
      {"q/pal1huffmsb.bmp", Refused, nullptr},   // compressed bilevel
      {"q/pal2.bmp", Refused, nullptr},          // 2 bits per pixel
      {"q/rgb24jpeg.bmp", Refused, nullptr},     // bit count 0
      {"q/rgb24png.bmp", Refused, nullptr},
      {"q/rgba64.bmp", Refused, nullptr},
  };
  for (const auto& c : cases) {
    Page page;
    const auto result = readPage(plugin_, c.file, GetParam(), page);
    EXPECT_EQ(static_cast<bool>(result), c.outcome != Refused) << c.file << ": " << result.message();
    if (c.outcome == Refused) {
      EXPECT_EQ(lastErrorKind(), c.refusal) << c.file;
    }
    if (result && c.outcome == MatchesReference)
      expectSamePicture(decodeDib(page.image), readPng(suiteFile("ref/") + c.png + ".png"), c.file);
  }
}

TEST_P(Suite, BadFilesAreRefusedOrReadSafely) {
  ASSERT_TRUE(plugin_.loaded());
  const struct {
    const char* name;
    ErrorKind kind;
  } refused[] = {{"b/badbitcount.bmp", ErrorKind::Malformed}, {"b/badpalettesize.bmp", ErrorKind::Malformed},
                 {"b/badplanes.bmp", ErrorKind::Malformed},   {"b/badwidth.bmp", ErrorKind::Malformed},
                 {"b/reallybig.bmp", ErrorKind::OverLimit},   {"b/rletopdown.bmp", ErrorKind::Malformed},
                 {"b/shortfile.bmp", ErrorKind::CutShort}};
  for (const auto& c : refused) {
    Page page;
    EXPECT_FALSE(readPage(plugin_, c.name, GetParam(), page)) << c.name;
    EXPECT_EQ(lastErrorKind(), c.kind) << c.name;
  }
  // The rest may be read (damaged run-length codes decode as far as they go).
  const char* others[] = {"b/badbitssize.bmp", "b/baddens1.bmp",   "b/baddens2.bmp",    "b/badfilesize.bmp",
                          "b/badheadersize.bmp", "b/badrle.bmp",   "b/badrle4.bmp",     "b/badrle4bis.bmp",
                          "b/badrle4ter.bmp",  "b/badrlebis.bmp",  "b/badrleter.bmp",   "b/pal8badindex.bmp",
                          "b/rgb16-880.bmp"};
  for (const char* name : others) {
    Page page;
    (void)readPage(plugin_, name, GetParam(), page);
  }
}

INSTANTIATE_TEST_SUITE_P(FromFileAndMemory, Suite, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Memory" : "File"; });

}  // namespace
