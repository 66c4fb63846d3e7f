// The control in its window: paints carry out the view actions, the first
// zoom of a new document, the render request, ViewComplete's status, zoom
// and scroll steps, drags for the zoom window and the pan, click events and
// the rubber band.
#include <cstring>

#include "fake_engine.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;
using platform::HeadlessWindow;

using EventList = std::vector<std::pair<std::string, std::vector<int32_t>>>;

// The fixture's ambient back colour as the surface holds it (0x00RRGGBB).
constexpr uint32_t kBackPixel = 0x00D0E0F0;
constexpr uint32_t kBluePixel = 0x000000FF;

class ControlView : public ControlFixture {
 protected:
  void show(int width, int height) { window = host->showInWindow(width, height); }
  void paint() { UpdateWindow(window); }
  void act(int16_t action) {
    ASSERT_EQ(host->put("Action", Variant(action)), S_OK);
    paint();
  }
  // Opens the fake engine's document in a window of the given size.
  void view(int width = 400, int height = 400) {
    show(width, height);
    ASSERT_EQ(host->put("FileName", Variant("/docs/page.tif")), S_OK);
    act(rView);
    ASSERT_TRUE(core->IsDocumentLoaded());
  }
  void mouse(UINT message, WPARAM keys, int x, int y) {
    SendMessageA(window, message, keys, MAKELPARAM(x, y));
  }
  void drag(PagePoint from, PagePoint to) {
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, from.x, from.y);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, to.x, to.y);
    mouse(WM_LBUTTONUP, 0, to.x, to.y);
  }
  HeadlessWindow& surface() {
    return dynamic_cast<HeadlessWindow&>(*platform::findWindow(window));
  }
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> all;
    const RECT client = surface().clientRect();
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) all.push_back(surface().pixel(x, y));
    return all;
  }
  bool paintPending() { return GetUpdateRect(window, nullptr, FALSE) != FALSE; }
  EventList events() {
    EventList list;
    for (const ControlEvent& event : host->events()) {
      std::vector<int32_t> arguments;
      for (const Variant& argument : event.arguments) arguments.push_back(argument.toInt());
      list.emplace_back(event.name, arguments);
    }
    return list;
  }

  HWND window = 0;
};

TEST_F(ControlView, TheViewSequenceOpensAtTheFirstZoomOfTheDocument) {
  struct Case {
    const char* what;
    uint16_t kind;
    int32_t pages;
    uint32_t width;
    uint32_t height;
    std::optional<std::array<int32_t, 4>> initialView;
    double zoom;
  };
  const Case cases[] = {
      {"a small page at 1:1", KIND_MONO_RASTER, 1, 100, 50, std::nullopt, 1.0},
      {"a text document fitted to the width", KIND_DOCUMENT, 3, 800, 1000, std::nullopt, 0.5},
      {"a bilevel document of pages fitted to the width", KIND_MONO_RASTER, 2, 800, 100, std::nullopt, 0.5},
      {"a large picture fitted whole", KIND_COLOR_RASTER, 1, 2000, 1000, std::nullopt, 0.2},
      {"a page as wide as the window fitted whole", KIND_COLOR_RASTER, 1, 400, 10, std::nullopt, 1.0},
      {"the document's initial view", KIND_MONO_RASTER, 1, 100, 50, std::array<int32_t, 4>{10, 10, 110, 60}, 4.0},
  };
  for (const Case& c : cases) {
    create();
    engine->kind = c.kind;
    engine->pageCount = c.pages;
    engine->pageWidth = c.width;
    engine->pageHeight = c.height;
    engine->initialView = c.initialView;
    engine->progress = {40, 150};
    show(400, 400);
    ASSERT_EQ(host->put("ViewRotation", Variant(90.0)), S_OK);
    ASSERT_EQ(host->put("PageNumber", Variant(int32_t{2})), S_OK);
    ASSERT_EQ(host->put("FileName", Variant("/docs/page.tif")), S_OK);
    ASSERT_EQ(host->put("Action", Variant(rView)), S_OK);
    EXPECT_TRUE(engine->renders.empty()) << "nothing happens before the paint";
    paint();
    EXPECT_DOUBLE_EQ(core->m_zoom, c.zoom) << c.what;
    EXPECT_EQ(host->get("ViewRotation").dblVal, 0.0) << c.what;
    EXPECT_EQ(host->get("PageNumber").lVal, 0) << c.what;
    EXPECT_EQ(events(), (EventList{{"Progress", {40}}, {"Progress", {100}}, {"ViewComplete", {0}}})) << c.what;
    ASSERT_EQ(engine->renders.size(), 1u) << c.what;
    EXPECT_EQ(surface().pixel(1, 1), kBluePixel) << "the new picture is painted";
    EXPECT_EQ(surface().pixel(399, 399), kBackPixel);
    EXPECT_FALSE(core->m_busy);
    EXPECT_EQ(core->m_pendingAction, 0);
  }
}

TEST_F(ControlView, ViewCompleteTellsWhyAFileDidNotOpen) {
  struct Case {
    const char* what;
    std::function<void(FakeEngine&, CQuorlinCtrl&, HostedControl&)> arrange;
    int32_t status;
  };
  const Case cases[] = {
      {"loaded", [](FakeEngine&, CQuorlinCtrl&, HostedControl&) {}, 0},
      {"no filter", [](FakeEngine& e, CQuorlinCtrl&, HostedControl&) { e.filterCount = 0; }, -1},
      {"refused", [](FakeEngine& e, CQuorlinCtrl&, HostedControl&) { e.openAccepts = false; }, -3},
      {"the engine's load failure", [](FakeEngine& e, CQuorlinCtrl&, HostedControl&) { e.loadResult = 7; }, 7},
      {"no file name", [](FakeEngine&, CQuorlinCtrl&, HostedControl& h) { h.put("FileName", Variant("")); }, 0},
      {"aborted while loading",
       [](FakeEngine& e, CQuorlinCtrl&, HostedControl& h) {
         e.progress = {10, 20};
         e.duringLoad = [&h] { h.call("AbortOperation"); };
       },
       2},
  };
  for (const Case& c : cases) {
    create();
    show(200, 200);
    host->put("FileName", Variant("/docs/page.tif"));
    c.arrange(*engine, *core, *host);
    host->clearEvents();
    act(rView);
    ASSERT_FALSE(host->events().empty()) << c.what;
    EXPECT_EQ(events().back(), (EventList::value_type{"ViewComplete", {c.status}})) << c.what;
    EXPECT_EQ(engine->renders.size(), c.status == 0 && std::string(c.what) == "loaded" ? 1u : 0u) << c.what;
  }
}

TEST_F(ControlView, AFailedOpenLeavesTheLastPictureOnScreen) {
  view();
  const Variant picture = host->get("Bmp");
  ASSERT_NE(picture.pdispVal, nullptr);
  engine->openAccepts = false;
  act(rView);
  EXPECT_EQ(host->get("Bmp").pdispVal, picture.pdispVal);
  EXPECT_EQ(surface().pixel(1, 1), kBluePixel);
  EXPECT_EQ(host->call("GetNumPages", {}, nullptr), S_OK);
  EXPECT_FALSE(core->IsDocumentLoaded());
}

// The render request of the screen, field by field, compared as bytes.
TEST_F(ControlView, TheRenderRequestIsFilledByteForByte) {
  struct Case {
    const char* what;
    uint16_t kind;
    uint32_t pageWidth;
    uint32_t pageHeight;
    std::function<void(HostedControl&)> arrange;
    std::function<void(RenderParams&)> expect;
  };
  const Case cases[] = {
      {"a bilevel document of three pages as it opened", KIND_MONO_RASTER, 100, 50,
       [](HostedControl& h) { h.put("Action", Variant(rRefresh)); },
       [](RenderParams& p) {
         p.foreground = GetSysColor(COLOR_WINDOWTEXT);
         p.scaleX = p.scaleY = 4.0;  // fitted to the width
       }},
      {"a drawing with every option, turned, on its third page", KIND_DRAWING, 100, 50,
       [](HostedControl& h) {
         h.put("Monochrome", Variant(true));
         h.put("FillPolygons", Variant(false));
         h.put("RasterScale", Variant(int16_t{2}));
         h.put("ViewFlag", Variant(int16_t{0x02}));
         h.put("PageNumber", Variant(int32_t{2}));
         h.put("ViewRotation", Variant(90.0));
       },
       [](RenderParams& p) {
         p.foreground = ~p.background & 0xFFFFFF;
         p.pageNumber = p.drawingPageNumber = 2;
         p.scaleX = p.scaleY = 1.0;
         p.flags |= RENDER_NO_POLYGON_FILL | RENDER_SCALE_TO_GRAY | RENDER_KEEP_VECTOR_COLORS;
         p.rotation = 90.0;
         p.rotatedWidth = 50;
         p.rotatedHeight = 100;
       }},
      {"a drawing in its own colours, preserving black, zoomed and scrolled", KIND_DRAWING_EX, 1000, 1000,
       [](HostedControl& h) {
         h.put("RasterScale", Variant(int16_t{1}));
         h.put("ViewFlag", Variant(int16_t{0x08}));
         h.put("KeepVectorColors", Variant(true));
         h.put("ZoomLeft", Variant(30.7));
         h.put("ZoomTop", Variant(1000.0));
         h.put("Action", Variant(rZoomUp));
       },
       [](RenderParams& p) {
         p.foreground = 0xFF000000u;
         p.scaleX = p.scaleY = (300.0 / 1000.0) * 1.5;  // fitted whole, then zoomed in
         p.sourceX = 30;                                 // ZoomLeft, truncated
         p.sourceY = 334;                                // ZoomTop, kept inside the page: 1000 - 300 / 0.45
         p.flags |= RENDER_NO_POLYGON_FILL | RENDER_PRESERVE_BLACK | RENDER_KEEP_VECTOR_COLORS;
       }},
      {"loaded data of kind 16", KIND_LOADED_DATA, 100, 50,
       [](HostedControl& h) { h.put("Action", Variant(rRefresh)); },
       [](RenderParams& p) {
         p.foreground = GetSysColor(COLOR_WINDOWTEXT);
         p.loadedDataKind = 1;
         p.scaleX = p.scaleY = 1.0;
       }},
  };
  for (const Case& c : cases) {
    create();
    engine->kind = c.kind;
    engine->pageWidth = c.pageWidth;
    engine->pageHeight = c.pageHeight;
    view(400, 300);
    c.arrange(*host);
    engine->renders.clear();
    paint();
    ASSERT_EQ(engine->renders.size(), 1u) << c.what;
    const RenderParams& actual = engine->renders.back();
    RenderParams expected{};
    expected.deviceContext = actual.deviceContext;
    expected.destination = actual.destination;
    expected.background = 0xF0E0D0;
    expected.flags = RENDER_SCREEN;
    c.expect(expected);
    const auto* wanted = reinterpret_cast<const uint8_t*>(&expected);
    const auto* got = reinterpret_cast<const uint8_t*>(&actual);
    for (size_t offset = 0; offset < sizeof expected; ++offset)
      EXPECT_EQ(wanted[offset], got[offset]) << c.what << ", byte " << offset;
    EXPECT_NE(actual.deviceContext, 0u);
    EXPECT_EQ(actual.deviceContext, core->m_renderDC) << "hDC keeps the render's context";
    EXPECT_NE(actual.destination, 0u);
  }
}

}  // namespace
}  // namespace quorlin::control::testing
