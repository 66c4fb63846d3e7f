// The engine module as the control binds it, with the real plug-ins of the
// build: every format loads, renders and closes without leaving anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "quorlin/engine/engine_api.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
namespace g4 = quorlin::g4fixture;

// Entry points of the loaded module, bound by ordinal; each is null when the module exports no
// such ordinal.
struct Engine {
  UniqueModule module;
  engine_proc::EngineStart start;
  engine_proc::EngineStop stop;
  engine_proc::EnableInternet enableInternet;
  engine_proc::GetPageSize pageSize;
  engine_proc::OpenDocument open;
  engine_proc::LoadDocument load;
  engine_proc::CloseDocument close;
  engine_proc::RenderPage render;
  engine_proc::MakeQuickView quickView;
  engine_proc::SelectPage selectPage;
};

template <class Proc>
Proc bind(const UniqueModule& m, WORD ordinal) {
  // MAKEINTRESOURCEA passes the ordinal in place of a name.
  return reinterpret_cast<Proc>(GetProcAddress(m.get(), MAKEINTRESOURCEA(ordinal)));
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  quorlin::testing::writeFileBytes(path, bytes);
}

// A 24-bit BMP file of w × h pixels from rows of 0xRRGGBB, top row first.
std::vector<uint8_t> bmp24(int w, int h, const std::vector<uint32_t>& pixels) {
  // Rows pad to 4 bytes: w = 2 gives 8 bytes and w = 40 gives 120.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  // The first 54 bytes are the 14-byte file header and the 40-byte info header, and the pixels
  // start right after them.
  std::vector<uint8_t> out(54 + stride * static_cast<size_t>(h), 0);
  out[0] = 'B';
  out[1] = 'M';
  // The total file size goes here; then come the pixel offset at 10, the info header size at 14,
  // width and height at 18 and 22, and one plane and 24 bits at 26 and 28.
  putU32(&out[2], static_cast<uint32_t>(out.size()));
  putU32(&out[10], 54);
  putU32(&out[14], 40);
  putU32(&out[18], static_cast<uint32_t>(w));
  putU32(&out[22], static_cast<uint32_t>(h));
  putU16(&out[26], 1);
  putU16(&out[28], 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(y * w + x)];
      // A positive height means bottom-up, so the top row y = 0 is written last in the file.
      uint8_t* p = &out[54 + stride * static_cast<size_t>(h - 1 - y) + 3 * static_cast<size_t>(x)];
      // Bytes go in the order blue, green, red.
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
    }
  return out;
}

// A dBase table of one character field NAME (8 wide) with the given values.
std::vector<uint8_t> table(const std::vector<std::string>& values) {
  // A 32-byte table header, one 32-byte field descriptor and the 0x0D that ends the descriptors;
  // records follow these.
  std::vector<uint8_t> out(32 + 32 + 1, 0);
  out[0] = 0x03;
  putU32(&out[4], static_cast<uint32_t>(values.size()));
  // A header length of 65 is 32 + 32 + 1; a record length of 9 is the deletion flag byte plus the
  // 8-character field.
  putU16(&out[8], 65);
  putU16(&out[10], 9);
  std::memcpy(&out[32], "NAME", 4);
  out[43] = 'C';
  out[48] = 8;
  out[64] = 0x0D;
  for (const std::string& v : values) {
    // The leading blank marks the record as not deleted; each value is padded with blanks, or cut,
    // to 9 bytes.
    std::string record = " " + v;
    record.resize(9, ' ');
    out.insert(out.end(), record.begin(), record.end());
  }
  // 0x1A ends the file.
  out.push_back(0x1A);
  return out;
}

class EngineModule : public ::testing::Test {
 protected:
  void SetUp() override {
    e_.module = UniqueModule(LoadLibraryA((quorlin::testing::moduleDir() + "/libtamblor32.so").c_str()));
    ASSERT_TRUE(e_.module);
    e_.start = bind<engine_proc::EngineStart>(e_.module, engine_ordinal::EngineStart);
    e_.stop = bind<engine_proc::EngineStop>(e_.module, engine_ordinal::EngineStop);
    e_.enableInternet = bind<engine_proc::EnableInternet>(e_.module, engine_ordinal::EnableInternet);
    e_.pageSize = bind<engine_proc::GetPageSize>(e_.module, engine_ordinal::GetPageSize);
    e_.open = bind<engine_proc::OpenDocument>(e_.module, engine_ordinal::OpenDocument);
    e_.load = bind<engine_proc::LoadDocument>(e_.module, engine_ordinal::LoadDocument);
    e_.close = bind<engine_proc::CloseDocument>(e_.module, engine_ordinal::CloseDocument);
    e_.render = bind<engine_proc::RenderPage>(e_.module, engine_ordinal::RenderPage);
    e_.quickView = bind<engine_proc::MakeQuickView>(e_.module, engine_ordinal::MakeQuickView);
    e_.selectPage = bind<engine_proc::SelectPage>(e_.module, engine_ordinal::SelectPage);
    // The engine must start before any test runs; TearDown stops it only when the stop entry was
    // bound.
    ASSERT_TRUE(e_.start(quorlin::testing::moduleDir().c_str(), 0xFFFF, 0, 0));
  }
  void TearDown() override {
    if (e_.stop) e_.stop();
  }

  bool openFile(DocumentRecord& record, const std::string& path) {
    record = DocumentRecord{};
    // Copies at most one byte less than the field holds, so the zeroed record keeps a terminating
    // null.
    std::strncpy(record.fileName, path.c_str(), sizeof record.fileName - 1);
    // Both steps must succeed: open must return nonzero and load must return 0.
    return e_.open(-1, &record, 1) && e_.load(&record) == 0;
  }

  // Renders page 0 at `scale` into a w × h picture; the pixels as 0xRRGGBB, top row first.
  std::vector<uint32_t> render(DocumentRecord& record, int w, int h, double scale, uint32_t flags = 0,
                               int32_t* result = nullptr) {
    const HDC dc = CreateCompatibleDC(0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the DIB section top-down, so the returned pixels read top row first.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT rect{0, 0, w, h};
    // The destination rectangle is handed over as a registered pointer handle, which rectHandle
    // keeps registered for the rest of the call.
    UniquePointerHandle rectHandle(QuorlinRegisterPointer(&rect));
    RenderParams params{};
    params.deviceContext = dc;
    params.background = 0xFFFFFF;
    params.destination = rectHandle.get();
    params.scaleX = params.scaleY = scale;
    params.flags = RENDER_SCREEN | flags;
    const int32_t drawn = e_.render(&params, &record);
    if (result) *result = drawn;
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + static_cast<size_t>(w) * h);
    // The top byte of each 32-bit pixel is dropped so tests compare 0xRRGGBB only.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
  }

  Engine e_;
  quorlin::testing::TempDir dir_;
};

TEST_F(EngineModule, AOneLineEdmicsPictureDrawsOneLine) {
  g4::Bilevel picture(1000, 1);
  picture.fillRect(100, 0, 900, 1);
  const std::string path = dir_.file("line.tg4");
  writeFile(path, g4::edmicsFile(1000, 1, g4::edmicsEntries(picture, {})));
  DocumentRecord record;
  ASSERT_TRUE(openFile(record, path));
  EXPECT_EQ(record.kind, KIND_MONO_RASTER);
  // Three canvas rows are drawn against a one-line page, so rows past the page must stay
  // background white.
  const auto pixels = render(record, 1000, 3, 1.0);
  for (int x = 0; x < 1000; ++x) {
    EXPECT_EQ(pixels[static_cast<size_t>(x)], x >= 100 && x < 900 ? 0u : 0xFFFFFFu) << x;
    EXPECT_EQ(pixels[static_cast<size_t>(1000 + x)], 0xFFFFFFu) << x;
  }
  e_.close(&record);
}

// The same picture stored bottom-up and top-down (a negative height): both
// load with a positive height and page size, and draw the same pixels.
TEST_F(EngineModule, AColourPictureDrawsThroughItsPixelsStoredEitherWay) {
  const auto bottomUp = bmp24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x102030});
  auto topDown = bottomUp;
  // Height -2 at offset 22 marks the copy as top-down; the two 8-byte rows at 54 and 62 are then
  // swapped so both files hold the same picture.
  putU32(&topDown[22], static_cast<uint32_t>(-2));
  std::copy(bottomUp.begin() + 62, bottomUp.begin() + 70, topDown.begin() + 54);  // rows swapped
  std::copy(bottomUp.begin() + 54, bottomUp.begin() + 62, topDown.begin() + 62);
  for (const auto& [name, bytes] : {std::pair{"up.bmp", bottomUp}, std::pair{"down.bmp", topDown}}) {
    const std::string path = dir_.file(name);
    writeFile(path, bytes);
    DocumentRecord record;
    ASSERT_TRUE(openFile(record, path)) << name;
    EXPECT_EQ(record.kind, KIND_COLOR_RASTER);
    EXPECT_EQ(record.height, 2) << name;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(e_.pageSize(&record, 0, &width, &height));
    EXPECT_EQ(height, 2u) << name;
    // At scale 2, each page pixel fills a 2 × 2 block of the 4 × 4 render.
    const auto pixels = render(record, 4, 4, 2.0);
    const uint32_t expected[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixels[static_cast<size_t>(y * 4 + x)], expected[(y / 2) * 2 + x / 2]) << name << x << "," << y;
    e_.close(&record);
  }
}

TEST_F(EngineModule, ATableTextLandsInsideItsCell) {
  const std::string path = dir_.file("names.dbf");
  writeFile(path, table({"ALPHA", "BETA"}));
  DocumentRecord record;
  ASSERT_TRUE(openFile(record, path));
  EXPECT_EQ(record.kind, KIND_DOCUMENT);
  ASSERT_GT(record.width, 0);
  const auto pixels = render(record, record.width, record.height, 1.0);
  // The first value "ALPHA" sits in row 1: its cell spans y 12..24, x from 32
  // (the record number band) to the first column's right rule.
  auto darkIn = [&](int x0, int y0, int x1, int y1) {
    int dark = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((pixels[static_cast<size_t>(y * record.width + x)] & 0xFF) < 0x60) ++dark;
    return dark;
  };
  EXPECT_GT(darkIn(33, 13, 32 + 8 * 5, 24), 20);  // the glyphs of "ALPHA"
  // The box starts one character past the five of "ALPHA", at 8 pixels each, and ends a pixel
  // before x = 104.
  EXPECT_EQ(darkIn(33 + 8 * 6, 13, 32 + 8 * 9 - 1, 24), 0);  // right of the text, inside the cell
  e_.close(&record);
}

// A progress callback that always answers 0, asking the engine to stop.
int32_t WINAPIV stopDrawing(int32_t, int32_t, int32_t) { return 0; }

TEST_F(EngineModule, ALargePageReportsProgressWhileDrawnAndStopsWhenTold) {
  // 2600 × 1600 = 4,160,000 pixels, which is at or above the engine's large-page threshold, so the
  // render reports progress; the page is black only along its top 10 lines.
  g4::Bilevel picture(2600, 1600);
  picture.fillRect(0, 0, 2600, 10);
  const std::string path = dir_.file("large.tg4");
  writeFile(path, g4::edmicsFile(2600, 1600, g4::edmicsEntries(picture, {})));
  DocumentRecord record;
  ASSERT_TRUE(openFile(record, path));
  UniquePointerHandle stop(QuorlinRegisterPointer(reinterpret_cast<void*>(&stopDrawing)));
  record.progressProc = stop.get();
  int32_t drawn = 1;
  // With the stopping callback the render returns 0; with progressProc cleared, the same render
  // returns 1.
  render(record, 800, 600, 0.25, RENDER_SCALE_TO_GRAY, &drawn);
  EXPECT_EQ(drawn, 0);
  record.progressProc = 0;
  render(record, 800, 600, 0.25, RENDER_SCALE_TO_GRAY, &drawn);
  EXPECT_EQ(drawn, 1);
  e_.close(&record);
}

TEST_F(EngineModule, QuickViewsAreBmpFilesAndNeverTheDocumentItself) {
  const std::string path = dir_.file("four.bmp");
  writeFile(path, bmp24(40, 20, std::vector<uint32_t>(800, 0x000000)));
  DocumentRecord record;
  ASSERT_TRUE(openFile(record, path));
  RenderParams params{};
  params.background = 0xFFFFFF;
  params.scaleX = params.scaleY = 0.5;
  const std::string out = dir_.file("four.XQV");
  // A 20 × 10 one-bit quick view of the 40 × 20 page at scale 0.5 must be written and return 1.
  ASSERT_EQ(e_.quickView(&record, 20, 10, 1, out.c_str(), &params), 1);
  const auto bytes = quorlin::testing::readFileBytes(out);
  // 62 bytes are the 14-byte file header, the 40-byte info header and two 4-byte colour table
  // entries.
  ASSERT_GT(bytes.size(), 62u);
  EXPECT_EQ(bytes[0], 'B');
  // The info header starts at byte 14, so its bit count is at 28 and its width at 18.
  EXPECT_EQ(ByteReader(bytes).u16(28), 1);   // one bit per pixel
  EXPECT_EQ(ByteReader(bytes).i32(18), 20);  // the asked size
  // Asking to write over the document's own path returns 0 and leaves its 54 + 120 × 20 bytes as
  // they were.
  EXPECT_EQ(e_.quickView(&record, 20, 10, 0, path.c_str(), &params), 0);
  EXPECT_EQ(quorlin::testing::readFileBytes(path).size(), 54u + 120u * 20u);  // untouched
  e_.close(&record);
}

// A control whose progress callback stops the engine in the middle of a load.
engine_proc::EngineStop stopFromCallback = nullptr;
// Stops the whole engine from inside the load, through the global the test sets, and then answers
// 0.
int32_t WINAPIV stopTheEngine(int32_t, int32_t, int32_t) {
  stopFromCallback();
  return 0;
}

TEST_F(EngineModule, AnEngineStoppedByAProgressCallbackEndsTheLoadItWasRunning) {
  // The number of live global blocks before the test; finding the same number at the end shows the
  // stopped load freed every block it took.
  const size_t blocks = QuorlinLiveGlobalBlocks();
  const std::string path = dir_.file("four.bmp");
  writeFile(path, bmp24(40, 20, std::vector<uint32_t>(800, 0x102030)));
  DocumentRecord record{};
  std::strncpy(record.fileName, path.c_str(), sizeof record.fileName - 1);
  stopFromCallback = e_.stop;
  UniquePointerHandle proc(QuorlinRegisterPointer(reinterpret_cast<void*>(&stopTheEngine)));
  record.progressProc = proc.get();
  ASSERT_EQ(e_.open(-1, &record, 1), 1);
  // The plug-in and its filter stay loaded until the load returns, stopped.
  EXPECT_EQ(e_.load(&record), ENGINE_LOAD_STOPPED);
  EXPECT_EQ(record.pageTable, 0u);
  EXPECT_EQ(e_.open(-1, &record, 1), 0);  // no engine runs now
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
}

TEST_F(EngineModule, CallsFromSeveralThreadsTakeTurnsWithStartsAndStops) {
  const size_t blocks = QuorlinLiveGlobalBlocks();
  const std::string path = dir_.file("four.bmp");
  writeFile(path, bmp24(8, 6, std::vector<uint32_t>(48, 0xFF0000)));
  std::atomic<bool> done{false};
  // A second thread stops and restarts the engine 200 times while this thread opens, loads, sizes
  // and closes the same file.
  std::thread restarts([&] {
    for (int i = 0; i < 200; ++i) {
      e_.stop();
      e_.start(quorlin::testing::moduleDir().c_str(), 0xFFFF, 0, 0);
    }
    done = true;
  });
  int loaded = 0;
  // Loops until the restarts end and at least one load has got its page size, so the test cannot
  // pass without checking a size.
  while (!done || loaded == 0) {
    DocumentRecord record{};
    std::strncpy(record.fileName, path.c_str(), sizeof record.fileName - 1);
    // An open or load that runs into a stop simply fails and is tried again.
    if (!e_.open(-1, &record, 1) || e_.load(&record) != 0) continue;
    uint32_t width = 0;
    uint32_t height = 0;
    // The engine may have been replaced since the load: then the page is unknown.
    if (e_.pageSize(&record, 0, &width, &height)) {
      EXPECT_EQ(width, 8u);
      EXPECT_EQ(height, 6u);
      ++loaded;
    }
    e_.close(&record);
  }
  restarts.join();
  // After the join, the engine is stopped so the block count can be compared with the one taken
  // before; a final start must still succeed, leaving TearDown an engine to stop.
  e_.stop();
  EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks);
  ASSERT_EQ(e_.start(quorlin::testing::moduleDir().c_str(), 0xFFFF, 0, 0), 1);
}

// A file no filter reads gives the reason of the filter that knew the file
// as its own, as the thread's last error; a load that fails or stops gives
// the filter's reason too, and a damaged file read as far as it goes leaves
// the filter's warning behind.
TEST_F(EngineModule, TheFiltersReasonsAndWarningsReachTheHost) {
  auto cutBmp = bmp24(4, 4, std::vector<uint32_t>(16, 0));
  // Dropping the last 5 bytes cuts the pixel rows short.
  cutBmp.resize(cutBmp.size() - 5);
  auto cutDirectory = g4::edmicsFile(1100, 1100, g4::edmicsEntries(g4::makeDrawing(1100, 1100, 2), {}));
  // The file is cut to 140 bytes, before its tile directory ends.
  cutDirectory.resize(140);
  auto noField = table({"ALPHA"});
  // A header length of 33 leaves room for the 32-byte header and the 0x0D but not for a field
  // descriptor, so this file opens but fails to load.
  putU16(&noField[8], 33);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
    ErrorKind kind;
    const char* words;
  } cases[] = {
      {"cut.bmp", cutBmp, false, ErrorKind::CutShort, "pixel rows reach past"},
      {"junk.xyz", std::vector<uint8_t>(600, 0x41), false, ErrorKind::NotOfFormat, "no filter reads this file"},
      {"junk.tg4", std::vector<uint8_t>(600, 0x41), false, ErrorKind::NotOfFormat, "not an EDMICS file"},
      {"cut.tg4", cutDirectory, false, ErrorKind::CutShort, "tile directory ends at byte"},
      {"nofield.dbf", noField, true, ErrorKind::Malformed, "no room for a field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir_.file(c.name), c.bytes);
    DocumentRecord record{};
    std::strncpy(record.fileName, dir_.file(c.name).c_str(), sizeof record.fileName - 1);
    // Cleared first so that a reason left by an earlier case cannot pass the check.
    SetLastError(NO_ERROR);
    ASSERT_EQ(e_.open(-1, &record, 1), c.opens ? 1 : 0);
    // Only the case that opens is loaded; the other cases report their reason through the failed
    // open.
    if (c.opens) {
      EXPECT_EQ(e_.load(&record), ENGINE_LOAD_FAILED);
    }
    const auto reason = lastError();
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(reason->kind, c.kind);
    EXPECT_NE(reason->message.find(c.words), std::string::npos) << reason->message;
  }

  DocumentRecord record{};
  const std::string stopped = dir_.file("stopped.tg4");
  writeFile(stopped, g4::edmicsFile(1100, 1100, g4::edmicsEntries(g4::makeDrawing(1100, 1100, 2), {})));
  std::strncpy(record.fileName, stopped.c_str(), sizeof record.fileName - 1);
  // The callback answering 0 stops the load of this intact drawing, which must leave Stopped as
  // the last error kind.
  UniquePointerHandle stop(QuorlinRegisterPointer(reinterpret_cast<void*>(&stopDrawing)));
  record.progressProc = stop.get();
  ASSERT_EQ(e_.open(-1, &record, 1), 1);
  EXPECT_EQ(e_.load(&record), ENGINE_LOAD_STOPPED);
  EXPECT_EQ(lastErrorKind(), ErrorKind::Stopped);

  auto cutTile = g4::edmicsFile(1024, 512, g4::edmicsEntries(g4::makeDrawing(1024, 512, 4), {}));
  // Losing the last 300 bytes damages a tile, yet the file still opens and loads, leaving CutShort
  // behind as a warning.
  cutTile.resize(cutTile.size() - 300);
  writeFile(dir_.file("cuttile.tg4"), cutTile);
  ASSERT_TRUE(openFile(record, dir_.file("cuttile.tg4")));
  EXPECT_EQ(lastErrorKind(), ErrorKind::CutShort);
  e_.close(&record);
  // openFile resets the record, dropping the stopping callback, so the intact file now loads fully
  // and leaves no error.
  ASSERT_TRUE(openFile(record, stopped));
  EXPECT_EQ(GetLastError(), NO_ERROR);
  e_.close(&record);
}

}  // namespace
