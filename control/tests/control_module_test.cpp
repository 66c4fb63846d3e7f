// The control as hosts meet it: made by the module's class factory, and
// driving the real engine and customisation library bound by ordinal.
#include <filesystem>

#include "fake_engine.h"
#include "quorlin/engine/engine_api.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;

// Resolves links and relative parts of the module folder, so the comparison with the control's
// FilterPath does not depend on how moduleDir spells the path.
std::string canonicalModuleDir() {
  return std::filesystem::canonical(quorlin::testing::moduleDir()).string();
}

// A 4 x 2 picture, 24 bits per pixel.
std::vector<uint8_t> smallBmp() {
  std::vector<uint8_t> bytes;
  // Appends the low `width` bytes of `value`, least significant first: put(78, 4) adds 0x4E 0x00
  // 0x00 0x00.
  auto put = [&bytes](uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  // Four pixels of three bytes each; 12 is already a multiple of four, so the rows need no
  // padding.
  const uint32_t rowBytes = 12;
  bytes.push_back('B');
  bytes.push_back('M');
  // File size: 14 bytes of file header, 40 of info header and two rows of 12, so 78.
  put(14 + 40 + 2 * rowBytes, 4);
  put(0, 4);
  // The pixels start straight after both headers, at byte 54.
  put(14 + 40, 4);
  // Info header size, then a width of 4 and a height of 2.
  put(40, 4);
  put(4, 4);
  put(2, 4);
  // One plane and 24 bits per pixel, so no palette follows the headers.
  put(1, 2);
  put(24, 2);
  // No compression, then the 24 bytes of pixel data.
  put(0, 4);
  put(2 * rowBytes, 4);
  put(2835, 4);
  put(2835, 4);
  // Zero colours used and zero important, as a 24-bit picture has no palette.
  put(0, 4);
  put(0, 4);
  // Each byte is i * 20 cut to eight bits (0, 20, ..., 240, then 4 at i = 13), so the picture is
  // not one flat colour.
  for (uint32_t i = 0; i < 2 * rowBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 20));
  return bytes;
}

// EXPECT rather than ASSERT, so a failed call still returns whatever lVal holds and the test goes
// on.
int32_t pagesOf(HostedControl& host) {
  Variant pages;
  EXPECT_EQ(host.call("GetNumPages", {}, &pages), S_OK);
  return pages.lVal;
}

// The engine module, to look at the engine the control drives.
int32_t engineFilterCount() {
  // Binds GetFilterList by ordinal and lets UniqueModule free the module on return.
  UniqueModule engine(LoadLibraryA((quorlin::testing::moduleDir() + "/libtamblor32.so").c_str()));
  auto filterList = reinterpret_cast<engine_proc::GetFilterList>(
      GetProcAddress(engine.get(), MAKEINTRESOURCEA(engine_ordinal::GetFilterList)));
  // Starting at -1 keeps a missing export apart from an engine that reports no filters.
  int32_t count = -1;
  if (filterList) filterList(&count);
  return count;
}

TEST(ControlModule, MakesControlsThroughItsClassFactory) {
  UniqueModule module(LoadLibraryA((quorlin::testing::moduleDir() + "/libquorlin.so").c_str()));
  ASSERT_TRUE(module);
  // The type library is looked up by name, the unload query by ordinal 1 alone.
  auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(
      GetProcAddress(module.get(), MAKEINTRESOURCEA(1)));
  ASSERT_NE(canUnload, nullptr) << "DllCanUnloadNow is ordinal 1";
  auto typeLibrary = reinterpret_cast<const com::TypeLibrary*(WINAPI*)()>(
      GetProcAddress(module.get(), "QuorlinGetTypeLibrary"));
  ASSERT_NE(typeLibrary, nullptr);
  EXPECT_STREQ(typeLibrary()->name, "QUORLINLib");

  // create goes through the module's class factory, unlike the tests below that build CQuorlinCtrl
  // directly.
  auto hosted = HostedControl::create();
  ASSERT_TRUE(hosted) << hosted.error().message;
  auto& host = *hosted;
  EXPECT_EQ(canUnload(), S_FALSE) << "a live control holds the module";
  EXPECT_EQ(host->get("FilterPath").toString(), canonicalModuleDir())
      << "the default filter folder is the control module's own";
  EXPECT_EQ(pagesOf(*host), 0);
  // hDC is read-only to hosts, so a put fails with CTL_E_SETNOTSUPPORTED.
  EXPECT_EQ(host->put("hDC", Variant(int32_t{1})), CTL_E_SETNOTSUPPORTED);
  hosted->reset();
  EXPECT_EQ(canUnload(), S_OK);
}

TEST(ControlModule, DrivesTheRealEngineAndStopsItWhenReleased) {
  quorlin::testing::TempDir folder;
  const std::string file = folder.file("small.bmp");
  quorlin::testing::writeFileBytes(file, smallBmp());

  auto engine = bindEngine(quorlin::testing::moduleDir());
  auto hook = bindHook(quorlin::testing::moduleDir());
  ASSERT_TRUE(engine) << engine.error().message;
  ASSERT_TRUE(hook) << hook.error().message;
  // The engine and the hook are bound from the module folder and moved into the control; the test
  // keeps no copy.
  ControlBindings bindings{std::move(*engine), std::move(*hook),
                           reinterpret_cast<const void*>(&GlobalAlloc)};
  // `core` stays a raw pointer for reaching members; the hosted control owns the only reference,
  // so `core` must not be used after reset.
  auto* core = new CQuorlinCtrl(std::move(bindings));
  auto hosted = HostedControl::adopt(com::ComPtr<IUnknown>::adopt(static_cast<IDispatch*>(core)));
  ASSERT_TRUE(hosted) << hosted.error().message;
  auto& host = *hosted;

  ASSERT_EQ(host->put("FileName", Variant(file)), S_OK);
  // StartEngineAndFilters and OpenDocumentFile report success as 1.
  ASSERT_EQ(core->StartEngineAndFilters(), 1);
  EXPECT_GT(engineFilterCount(), 0);
  ASSERT_EQ(core->OpenDocumentFile(), 1);
  EXPECT_EQ(pagesOf(*host), 1);
  EXPECT_EQ(core->m_pageWidth, 4u);
  EXPECT_EQ(core->m_pageHeight, 2u);
  // Every event raised while opening must be a Progress whose first argument, a percentage, stays
  // at or under 100.
  for (const ControlEvent& event : host->events()) {
    EXPECT_EQ(event.name, "Progress");
    EXPECT_LE(event.arguments.at(0).toInt(), 100);
  }

  hosted->reset();
  // Reloading the engine module after the control is gone shows its filter list emptied.
  EXPECT_EQ(engineFilterCount(), 0) << "destruction stopped the engine";
}

// A dBase III table of one character field and three records.
std::vector<uint8_t> smallTable() {
  // 65 header bytes: a 32-byte table header, one 32-byte field descriptor and the 0x0D terminator
  // at byte 64.
  std::vector<uint8_t> bytes(65, 0);
  bytes[0] = 0x03;
  // Three records, a 65-byte header and 5-byte records: one deletion flag byte plus the field's
  // four.
  putU32(&bytes[4], 3);
  putU16(&bytes[8], 65);
  putU16(&bytes[10], 5);
  // Field descriptor: name at 32, type 'C' at 43, length 4 at 48.
  std::memcpy(&bytes[32], "CODE", 4);
  bytes[43] = 'C';
  bytes[48] = 4;
  bytes[64] = 0x0D;
  // Each record's leading space is its deletion flag, followed by the four field characters.
  for (const char* record : {" A1  ", " B2  ", " C3  "}) {
    const size_t at = bytes.size();
    bytes.resize(at + 5);
    std::memcpy(&bytes[at], record, 5);
  }
  return bytes;
}

std::vector<uint8_t> drawingFile(bool intergraph) {
  namespace g4 = quorlin::g4fixture;
  // The same 1304 x 700 picture is stored in both layouts; only the Intergraph one is tiled, in
  // 256-pixel tiles.
  const g4::Bilevel picture = g4::makeDrawing(1304, 700, 7);
  if (!intergraph) return g4::edmicsFile(1304, 700, g4::edmicsEntries(picture, {}));
  g4::IntergraphOptions options;
  options.tileSize = 256;
  return g4::intergraphFile(1304, 700, g4::intergraphEntries(picture, options), options);
}

TEST(ControlModule, TheViewSequenceShowsEveryFormatAtItsFirstZoom) {
  quorlin::testing::TempDir folder;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* firstZoom;
  };
  const Case cases[] = {
      {"small.bmp", smallBmp(), "1:1"},
      {"codes.dbf", smallTable(), "width"},
      {"edmics.tg4", drawingFile(false), "all"},
      {"intergraph.tg4", drawingFile(true), "all"},
  };
  // Each format gets a fresh engine, hook and control, so nothing carries over from the previous
  // file.
  for (const Case& c : cases) {
    quorlin::testing::writeFileBytes(folder.file(c.name), c.bytes);
    auto engine = bindEngine(quorlin::testing::moduleDir());
    auto hook = bindHook(quorlin::testing::moduleDir());
    ASSERT_TRUE(engine && hook);
    auto* core = new CQuorlinCtrl(ControlBindings{std::move(*engine), std::move(*hook),
                                                  reinterpret_cast<const void*>(&GlobalAlloc)});
    auto hosted = HostedControl::adopt(com::ComPtr<IUnknown>::adopt(static_cast<IDispatch*>(core)));
    ASSERT_TRUE(hosted) << hosted.error().message;
    auto& host = *hosted;
    // The window exists before the document is named, so the first zoom is computed for a 400 x
    // 300 view.
    const HWND window = host->showInWindow(400, 300);
    host->put("FileName", Variant(folder.file(c.name)));
    host->put("Action", Variant(rView));
    // Painting runs the view sequence; the checks below read what it left.
    UpdateWindow(window);

    ASSERT_FALSE(host->events().empty()) << c.name;
    EXPECT_EQ(host->events().back().name, "ViewComplete") << c.name;
    EXPECT_EQ(host->events().back().arguments.at(0).toInt(), 0) << c.name;
    const double width = core->m_pageWidth;
    const double height = core->m_pageHeight;
    // For a 1304 x 700 drawing at "all": 400 / 1304 is about 0.307 and 300 / 700 about 0.429, so
    // the smaller, the width's, is expected.
    const double expected = std::string(c.firstZoom) == "1:1"     ? 1.0
                            : std::string(c.firstZoom) == "width" ? 400.0 / width
                                                                  : std::min(400.0 / width, 300.0 / height);
    EXPECT_DOUBLE_EQ(core->m_zoom, expected) << c.name;
    EXPECT_EQ(host->get("ViewRotation").dblVal, 0.0);
    EXPECT_EQ(host->get("PageNumber").lVal, 0);
    EXPECT_NE(host->get("Bmp").pdispVal, nullptr) << c.name;
    // Something of the page reached the window: not every pixel is the background.
    auto& surface = dynamic_cast<platform::HeadlessWindow&>(*platform::findWindow(window));
    bool drawn = false;
    // Stops at the first pixel that differs from the bottom-right corner.
    for (int y = 0; y < 300 && !drawn; ++y)
      for (int x = 0; x < 400 && !drawn; ++x) drawn = surface.pixel(x, y) != surface.pixel(399, 299);
    EXPECT_TRUE(drawn) << c.name;
  }
}

}  // namespace
}  // namespace quorlin::control::testing
