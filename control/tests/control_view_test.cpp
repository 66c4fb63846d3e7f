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
constexpr uint32_t BACK_PIXEL = 0x00D0E0F0;
constexpr uint32_t BLUE_PIXEL = 0x000000FF;

class ControlView : public ControlFixture {
 protected:
  // Keeps the window handle the host returns, so later paints, mouse messages, scroll queries and
  // surface lookups all go to this same window.
  void show(int width, int height) { window_ = host_->showInWindow(width, height); }
  void paint() { UpdateWindow(window_); }
  // An action is only stored when Action is set and carried out at the next paint, so the helper
  // paints straight after the put to see its effect.
  void act(int16_t action) {
    ASSERT_EQ(host_->put("Action", Variant(action)), S_OK);
    paint();
  }
  // Opens the fake engine's document in a window of the given size.
  void view(int width = 400, int height = 400) {
    show(width, height);
    ASSERT_EQ(host_->put("FileName", Variant("/docs/page.tif")), S_OK);
    act(rView);
    ASSERT_TRUE(core_->IsDocumentLoaded());
  }
  void mouse(UINT message, WPARAM keys, int x, int y) {
    SendMessageA(window_, message, keys, MAKELPARAM(x, y));
  }
  // The button goes down with MK_LBUTTON at the start, moves once with the button held, and is
  // released with no keys at the end point, so one drag sends exactly one move.
  void drag(PagePoint from, PagePoint to) {
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, from.x, from.y);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, to.x, to.y);
    mouse(WM_LBUTTONUP, 0, to.x, to.y);
  }
  HeadlessWindow& surface() {
    // The test platform keeps each window as a HeadlessWindow; the cast throws std::bad_cast if
    // the window behind the handle is of another kind.
    return dynamic_cast<HeadlessWindow&>(*platform::findWindow(window_));
  }
  // Reads the whole client area row by row, y outer and x inner, so two snapshots of the same size
  // can be compared element for element.
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> all;
    const RECT client = surface().clientRect();
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) all.push_back(surface().pixel(x, y));
    return all;
  }
  // With a null rectangle GetUpdateRect only reports whether the update region is non-empty, which
  // tells whether a paint has been requested.
  bool paintPending() { return GetUpdateRect(window_, nullptr, FALSE) != FALSE; }
  // Turns each fired event into its name and its arguments as plain integers, so whole event
  // sequences can be compared with one EXPECT_EQ.
  EventList events() {
    EventList list;
    for (const ControlEvent& event : host_->events()) {
      std::vector<int32_t> arguments;
      for (const Variant& argument : event.arguments) arguments.push_back(argument.toInt());
      list.emplace_back(event.name, arguments);
    }
    return list;
  }

  HWND window_ = 0;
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
  // The window is 400 by 400. For example, the 2000 by 1000 picture fits whole at 400 / 2000 =
  // 0.2, the 800-wide pages fit the width at 400 / 800 = 0.5, and the initial view 100 units wide
  // gives 400 / 100 = 4.0.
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
    engine_->kind = c.kind;
    engine_->pageCount = c.pages;
    engine_->pageWidth = c.width;
    engine_->pageHeight = c.height;
    engine_->initialView = c.initialView;
    // The second value, 150, is reported as 100 in the expected Progress events, so progress above
    // 100 is capped.
    engine_->progress = {40, 150};
    show(400, 400);
    // Rotation and page number are set away from their defaults here so that the checks after the
    // paint show the new document resetting both to 0.
    ASSERT_EQ(host_->put("ViewRotation", Variant(90.0)), S_OK);
    ASSERT_EQ(host_->put("PageNumber", Variant(int32_t{2})), S_OK);
    ASSERT_EQ(host_->put("FileName", Variant("/docs/page.tif")), S_OK);
    ASSERT_EQ(host_->put("Action", Variant(rView)), S_OK);
    // Setting Action alone must not render; the load and the render both wait for the paint.
    EXPECT_TRUE(engine_->renders.empty()) << "nothing happens before the paint";
    paint();
    EXPECT_DOUBLE_EQ(core_->m_zoom, c.zoom) << c.what;
    EXPECT_EQ(host_->get("ViewRotation").dblVal, 0.0) << c.what;
    EXPECT_EQ(host_->get("PageNumber").lVal, 0) << c.what;
    EXPECT_EQ(events(), (EventList{{"Progress", {40}}, {"Progress", {100}}, {"ViewComplete", {0}}})) << c.what;
    ASSERT_EQ(engine_->renders.size(), 1u) << c.what;
    EXPECT_EQ(surface().pixel(1, 1), BLUE_PIXEL) << "the new picture is painted";
    EXPECT_EQ(surface().pixel(399, 399), BACK_PIXEL);
    EXPECT_FALSE(core_->m_busy);
    EXPECT_EQ(core_->m_pendingAction, 0);
  }
}

TEST_F(ControlView, ViewCompleteTellsWhyAFileDidNotOpen) {
  struct Case {
    const char* what;
    std::function<void(FakeEngine&, CQuorlinCtrl&, HostedControl&)> arrange;
    int32_t status;
  };
  // Each case changes one thing after FileName is set, and the last event must be ViewComplete
  // with that case's status: -1 with no filter, -3 when the open is refused, the engine's own
  // result when loading fails, and 2 after an abort during the load.
  const Case cases[] = {
      {"loaded", [](FakeEngine&, CQuorlinCtrl&, HostedControl&) {}, 0},
      {"no filter", [](FakeEngine& e, CQuorlinCtrl&, HostedControl&) { e.filterCount = 0; }, -1},
      {"refused", [](FakeEngine& e, CQuorlinCtrl&, HostedControl&) { e.openAccepts = false; }, -3},
      {"the engine's load failure", [](FakeEngine& e, CQuorlinCtrl&, HostedControl&) { e.loadResult = 7; }, 7},
      {"no file name", [](FakeEngine&, CQuorlinCtrl&, HostedControl& h) { h.put("FileName", Variant("")); }, 0},
      {"aborted while loading",
       [](FakeEngine& e, CQuorlinCtrl&, HostedControl& h) {
         e.progress = {10, 20};
         // The abort is called from inside the engine's load, so the control sees it while the
         // view is already in progress rather than before it starts.
         e.duringLoad = [&h] { h.call("AbortOperation"); };
       },
       2},
  };
  for (const Case& c : cases) {
    create();
    show(200, 200);
    host_->put("FileName", Variant("/docs/page.tif"));
    c.arrange(*engine_, *core_, *host_);
    // Clears the events left by setup so that events().back() is the ViewComplete of this rView.
    host_->clearEvents();
    act(rView);
    ASSERT_FALSE(host_->events().empty()) << c.what;
    EXPECT_EQ(events().back(), (EventList::value_type{"ViewComplete", {c.status}})) << c.what;
    // A render is expected only in the loaded case; the empty file name also ends with status 0
    // but renders nothing.
    EXPECT_EQ(engine_->renders.size(), c.status == 0 && std::string(c.what) == "loaded" ? 1u : 0u) << c.what;
  }
}

TEST_F(ControlView, AFailedOpenLeavesTheLastPictureOnScreen) {
  view();
  const Variant picture = host_->get("Bmp");
  ASSERT_NE(picture.pdispVal, nullptr);
  engine_->openAccepts = false;
  act(rView);
  // The same picture object is still returned after the refused open, so the old bitmap is neither
  // freed nor replaced.
  EXPECT_EQ(host_->get("Bmp").pdispVal, picture.pdispVal);
  EXPECT_EQ(surface().pixel(1, 1), BLUE_PIXEL);
  // GetNumPages still answers S_OK although IsDocumentLoaded is false after the refused open.
  EXPECT_EQ(host_->call("GetNumPages", {}, nullptr), S_OK);
  EXPECT_FALSE(core_->IsDocumentLoaded());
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
         // Fitted to the width of the 400 by 300 window: 400 / 100 = 4.0 for a page 100 units
         // wide.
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
         // Monochrome makes the foreground the inverse of the background within 24 bits, for
         // example 0xF0E0D0 becomes 0x0F1F2F.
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
    engine_->kind = c.kind;
    engine_->pageWidth = c.pageWidth;
    engine_->pageHeight = c.pageHeight;
    view(400, 300);
    c.arrange(*host_);
    // Only the request of the next paint is checked, so renders left over from opening the
    // document are dropped first.
    engine_->renders.clear();
    paint();
    ASSERT_EQ(engine_->renders.size(), 1u) << c.what;
    const RenderParams& actual = engine_->renders.back();
    // Starts from a zeroed struct so that padding and untouched fields must also be zero in the
    // actual request, because the comparison below runs over every byte.
    RenderParams expected{};
    // The device context and destination differ from run to run, so they are copied from the
    // actual request and only checked to be non-zero.
    expected.deviceContext = actual.deviceContext;
    expected.destination = actual.destination;
    // BACK_PIXEL is 0x00D0E0F0 as RRGGBB; the request holds the same colour as 0x00BBGGRR, which
    // is 0xF0E0D0.
    expected.background = 0xF0E0D0;
    expected.flags = RENDER_SCREEN;
    c.expect(expected);
    const auto* wanted = reinterpret_cast<const uint8_t*>(&expected);
    const auto* got = reinterpret_cast<const uint8_t*>(&actual);
    // Compares byte by byte so that a failure names the exact offset that differs.
    for (size_t offset = 0; offset < sizeof expected; ++offset)
      EXPECT_EQ(wanted[offset], got[offset]) << c.what << ", byte " << offset;
    EXPECT_NE(actual.deviceContext, 0u);
    EXPECT_EQ(actual.deviceContext, core_->m_renderDC) << "hDC keeps the render's context";
    EXPECT_NE(actual.destination, 0u);
  }
}

TEST_F(ControlView, ZoomActionsTakeEffectAtTheNextPaintWithinTheLimits) {
  engine_->pageCount = 1;
  engine_->pageWidth = 2000;
  engine_->pageHeight = 1000;
  view(400, 400);
  ASSERT_DOUBLE_EQ(core_->m_zoom, 0.2);
  struct Case {
    int16_t action;
    double zoomBefore;  // 0: as the previous step left it
    double zoom;
    bool horizontalBar;
    bool verticalBar;
  };
  // Zoom steps up or down by a factor of 1.5 (1.0 to 1.5 and back), rises to at most 16 (12 times
  // 1.5 = 18 is cut to 16) and never falls below 0.01. The bars show only when the scaled page is
  // larger than the window.
  const Case steps[] = {
      {rZoom11, 0, 1.0, true, true},        {rZoomUp, 0, 1.5, true, true},
      {rZoomDown, 0, 1.0, true, true},      {rZoomWidth, 0, 0.2, false, false},
      {rZoomAll, 3.0, 0.2, false, false},   {rZoomUp, 12.0, 16.0, true, true},
      {rZoomDown, 0.01, 0.01, false, false}, {rRefresh, 0, 0.01, false, false},
  };
  for (const Case& c : steps) {
    // A non-zero zoomBefore is written straight into the core so that each limit can be checked
    // from a chosen starting scale.
    if (c.zoomBefore) core_->m_zoom = c.zoomBefore;
    host_->clearEvents();
    act(c.action);
    EXPECT_DOUBLE_EQ(core_->m_zoom, c.zoom) << c.action;
    EXPECT_EQ(surface().scrollBar(SB_HORZ).visible, c.horizontalBar) << c.action;
    EXPECT_EQ(surface().scrollBar(SB_VERT).visible, c.verticalBar) << c.action;
    EXPECT_EQ(events(), (EventList{{"ViewComplete", {0}}})) << c.action;
  }
  // At 1:1 the bars run over the page's overhang.
  act(rZoom11);
  // At 1:1 the 2000 by 1000 page overhangs the 400 by 400 window by 2000 - 400 = 1600 and 1000 -
  // 400 = 600.
  EXPECT_EQ(surface().scrollBar(SB_HORZ).maximum, 1600);
  EXPECT_EQ(surface().scrollBar(SB_VERT).maximum, 600);

  // Two requests before a paint zoom once.
  host_->put("Action", Variant(rZoomUp));
  // The second put replaces the first pending rZoomUp instead of queueing it, so one paint gives
  // 1.0 times 1.5 = 1.5.
  host_->put("Action", Variant(rZoomUp));
  paint();
  EXPECT_DOUBLE_EQ(core_->m_zoom, 1.5);

  // Without scroll bars the next zoom hides both.
  host_->put("ShowScrollBars", Variant(false));
  // Turning ShowScrollBars off does not hide the bars at once; they follow only at the next zoom.
  EXPECT_TRUE(surface().scrollBar(SB_HORZ).visible) << "the bars follow at the next zoom";
  act(rZoom11);
  EXPECT_FALSE(surface().scrollBar(SB_HORZ).visible);
  EXPECT_FALSE(surface().scrollBar(SB_VERT).visible);
}

TEST_F(ControlView, ActionsThatDrawNothingStillEndWithViewComplete) {
  view(200, 200);
  const size_t renders = engine_->renders.size();
  // rRotate and the unknown action 15 are both stored and end with ViewComplete, yet neither
  // renders; the paint redraws the bitmap already kept.
  for (int16_t action : {rRotate, int16_t{15}}) {
    host_->clearEvents();
    // Invalidates the window so that act's paint has something to redraw even though the action
    // itself draws nothing.
    InvalidateRect(window_, nullptr, TRUE);  // a repaint, e.g. the window uncovered
    act(action);
    EXPECT_EQ(host_->get("Action").iVal, action) << "stored";
    EXPECT_EQ(events(), (EventList{{"ViewComplete", {0}}})) << action;
    EXPECT_EQ(surface().pixel(1, 1), BLUE_PIXEL) << "the kept picture is painted again";
  }
  EXPECT_EQ(engine_->renders.size(), renders);

  // rBreak while idle answers at once and asks for no paint.
  host_->clearEvents();
  // rBreak with nothing running fires ViewComplete straight from the put, and the paint after it
  // adds no second event and no render.
  ASSERT_EQ(host_->put("Action", Variant(rBreak)), S_OK);
  EXPECT_EQ(events(), (EventList{{"ViewComplete", {0}}}));
  EXPECT_FALSE(paintPending());
  paint();
  EXPECT_EQ(events().size(), 1u);
  EXPECT_EQ(engine_->renders.size(), renders);
}

TEST_F(ControlView, AnAbortHoldsUntilTheNextView) {
  view(200, 200);
  // Each render reports progress 50 and the engine records the control's answer, 0 to stop or 1 to
  // go on.
  engine_->renderProgress = {50};
  engine_->answers.clear();
  host_->call("AbortOperation");
  act(rZoomUp);
  act(rZoom11);
  // The abort set before the renders stays in force for both later zooms, so each render's
  // progress callback is told to stop.
  EXPECT_EQ(engine_->answers, (std::vector<int32_t>{0, 0})) << "every render is told to stop";
  engine_->progress = {10};
  act(rView);
  EXPECT_EQ(engine_->answers, (std::vector<int32_t>{0, 0, 1, 1})) << "the next view clears the abort";
  EXPECT_EQ(events().back(), (EventList::value_type{"ViewComplete", {0}}));
}

TEST_F(ControlView, ScrollMessagesMoveTheViewByLinesAndPages) {
  engine_->pageCount = 1;
  engine_->pageWidth = 3000;
  engine_->pageHeight = 3000;
  view(400, 400);
  // At 1:1 the 3000-unit page is 3000 pixels, so in a 400-pixel window the origin can run from 0
  // to 3000 - 400 = 2600.
  act(rZoom11);  // the page scaled to 3000 pixels
  struct Step {
    UINT message;
    int code;
    int thumb;
    double originX;
    double originY;
    bool refresh;
  };
  // A page step moves 300 and a line step 30. Thumb tracking does not move the view, a thumb
  // position of 2900 is cut to 2600, and a page left from 30 stops at 0.
  const Step steps[] = {
      {WM_VSCROLL, SB_PAGEDOWN, 0, 0, 300, true},
      {WM_VSCROLL, SB_LINEDOWN, 0, 0, 330, true},
      {WM_VSCROLL, SB_THUMBTRACK, 900, 0, 330, false},
      {WM_VSCROLL, SB_THUMBPOSITION, 330, 0, 330, false},  // where it was last set
      {WM_VSCROLL, SB_THUMBPOSITION, 2900, 0, 2600, true},
      {WM_HSCROLL, SB_LINERIGHT, 0, 30, 2600, true},
      {WM_HSCROLL, SB_PAGELEFT, 0, 0, 2600, true},
      {WM_HSCROLL, SB_RIGHT, 0, 30, 2600, true},
  };
  for (const Step& s : steps) {
    // Cleared before each message so that every step shows on its own whether it asked for a
    // refresh.
    core_->m_pendingAction = 0;
    // The scroll code goes in the low word of WPARAM and the thumb position in the high word.
    SendMessageA(window_, s.message, MAKEWPARAM(static_cast<WORD>(s.code), static_cast<WORD>(s.thumb)), 0);
    EXPECT_DOUBLE_EQ(core_->m_originX, s.originX) << s.code << " " << s.thumb;
    EXPECT_DOUBLE_EQ(core_->m_originY, s.originY) << s.code << " " << s.thumb;
    EXPECT_EQ(GetScrollPos(window_, SB_HORZ), static_cast<int>(s.originX));
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), static_cast<int>(s.originY));
    EXPECT_EQ(core_->m_pendingAction, s.refresh ? rRefresh : 0) << s.code << " " << s.thumb;
  }
  paint();
  // The paint after the scrolls renders from the last origin, (30, 2600).
  EXPECT_EQ(engine_->renders.back().sourceX, 30);
  EXPECT_EQ(engine_->renders.back().sourceY, 2600);
}

TEST_F(ControlView, DragsZoomToTheirWindowOrPanTheView) {
  struct Case {
    const char* what;
    int16_t mode;
    uint32_t pageSide;
    int16_t zoomFirst;  // an action before the drag, rNone for none
    PagePoint from;
    PagePoint to;
    double zoom;
    double originX;
    double originY;
  };
  // The 4000-unit pages fit the 400-pixel window at 0.1, so screen (100, 100) is page (1000,
  // 1000). A pan of (+50, +20) screen pixels at 0.1 moves the origin by (-500, -200), and at 1:1 a
  // pan 200 pixels left moves it 200 right. A click on the 40000-unit page at 0.01 zooms to 4.0
  // around page (5000, 5000).
  const Case cases[] = {
      {"a zoom window dragged down and right", rZoomWindow, 4000, rNone, {100, 100}, {300, 200}, 400.0 / 2010, 1000, 1000},
      {"the same window dragged up and left", rZoomWindow, 4000, rNone, {300, 200}, {100, 100}, 400.0 / 2010, 1000, 1000},
      {"a click at 1:1 would enlarge more than eightfold", rZoomWindow, 4000, rZoom11, {50, 50}, {50, 50}, 1.0, 0, 0},
      {"a click at a small scale zooms in around it", rZoomWindow, 40000, rNone, {50, 50}, {50, 50}, 4.0, 5000, 5000},
      {"a pan to the left shows the page's right part", rPan, 4000, rZoom11, {300, 200}, {100, 200}, 1.0, 200, 0},
      {"a pan right and down moves the page with it", rPan, 4000, rNone, {100, 100}, {150, 120}, 0.1, -500, -200},
  };
  for (const Case& c : cases) {
    create();
    engine_->pageCount = 1;
    engine_->pageWidth = engine_->pageHeight = c.pageSide;
    view(400, 400);
    if (c.zoomFirst != rNone) act(c.zoomFirst);
    // Arming rZoomWindow or rPan only stores the mode; the drag later makes it the pending action.
    host_->put("Action", Variant(c.mode));
    EXPECT_FALSE(paintPending()) << "arming a mode asks for no paint";
    host_->clearEvents();
    drag(c.from, c.to);
    EXPECT_EQ(core_->m_pendingAction, c.mode) << c.what;
    EXPECT_TRUE(paintPending()) << c.what;
    const size_t renders = engine_->renders.size();
    paint();
    EXPECT_DOUBLE_EQ(core_->m_zoom, c.zoom) << c.what;
    EXPECT_DOUBLE_EQ(core_->m_originX, c.originX) << c.what;
    EXPECT_DOUBLE_EQ(core_->m_originY, c.originY) << c.what;
    // The paint renders once more even where the drag leaves zoom and origin unchanged, as for the
    // click at 1:1.
    EXPECT_EQ(engine_->renders.size(), renders + 1) << "the paint renders even when nothing changed";
    EXPECT_EQ(events().back(), (EventList::value_type{"ViewComplete", {0}})) << c.what;
    EXPECT_EQ(host_->get("Action").iVal, c.mode) << "the mode stays armed";
  }
}

TEST_F(ControlView, ButtonsFireClickEventsInOrderWithTheKeyState) {
  view(200, 200);
  host_->put("Action", Variant(rZoomWindow));
  host_->clearEvents();
  // The key state reaches ClickIn as a 16-bit VT_I2, so the 0x10000 bit is dropped and only
  // MK_LBUTTON | MK_SHIFT is reported.
  mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | 0x10000, 5, 6);  // cut to 16 bits
  mouse(WM_MOUSEMOVE, MK_LBUTTON, 40, 30);
  mouse(WM_LBUTTONUP, 0, 41, 31);
  mouse(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 7, 8);
  mouse(WM_RBUTTONUP, 0, 7, 8);
  // MAKELPARAM keeps -2 in the high word, and it is read back as a signed coordinate in the
  // ClickIn event.
  mouse(WM_MBUTTONDOWN, MK_MBUTTON, 9, -2);
  mouse(WM_MBUTTONUP, 0, 9, 10);
  // The drag start comes from the left button only; right and middle presses do not move it.
  EXPECT_EQ(core_->m_dragStart.x, 5);
  EXPECT_EQ(core_->m_dragEnd.x, 40) << "moves are tracked; releases are not";
  EXPECT_EQ(core_->m_pendingAction, rZoomWindow) << "only the left button starts a view action";
  paint();
  EXPECT_EQ(events(), (EventList{{"ClickIn", {MK_LBUTTON | MK_SHIFT, 5, 6}},
                                 {"ClickOut", {0, 41, 31}},
                                 {"ClickIn", {MK_RBUTTON | MK_CONTROL, 7, 8}},
                                 {"ClickOut", {0, 7, 8}},
                                 {"ClickIn", {MK_MBUTTON, 9, -2}},
                                 {"ClickOut", {0, 9, 10}},
                                 {"ViewComplete", {0}}}));
  // The first ClickIn carries the key state as a 16-bit integer and the coordinates as 32-bit
  // integers.
  ASSERT_EQ(host_->events()[0].arguments.size(), 3u);
  EXPECT_EQ(host_->events()[0].arguments[0].vt, VT_I2);
  EXPECT_EQ(host_->events()[0].arguments[1].vt, VT_I4);
}

TEST_F(ControlView, TheRubberBandDrawnTwiceLeavesTheSurfaceAsItWas) {
  // Band pixels are the inverse of the picture under them (not-XOR with black).
  constexpr uint32_t BAND_ON_BACK = ~BACK_PIXEL & 0xFFFFFF;
  struct Case {
    int16_t mode;
    PagePoint onBand;   // on the band from (10, 10) to (60, 40)
    PagePoint offBand;  // on the other mode's band only
  };
  // The zoom window draws a rectangle, so (60, 20) lies on its right edge; the pan draws a line
  // from (10, 10) to (60, 40), so its midpoint (35, 25) lies on it. Each point is off the other
  // mode's band.
  const Case cases[] = {{rZoomWindow, {60, 20}, {35, 25}}, {rPan, {35, 25}, {60, 20}}};
  for (const Case& c : cases) {
    view(100, 100);
    host_->put("ViewFlag", Variant(int16_t{0x20}));
    host_->put("Action", Variant(c.mode));
    paint();
    const std::vector<uint32_t> before = pixels();
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    // The band drawn for (30, 30) must be gone once the move to (60, 40) redraws it, since drawing
    // by inversion twice restores the pixels.
    mouse(WM_MOUSEMOVE, MK_LBUTTON, 30, 30);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, 60, 40);
    EXPECT_EQ(surface().pixel(10, 10), BAND_ON_BACK) << c.mode;
    EXPECT_EQ(surface().pixel(c.onBand.x, c.onBand.y), BAND_ON_BACK) << c.mode;
    EXPECT_EQ(surface().pixel(c.offBand.x, c.offBand.y), BACK_PIXEL) << c.mode;
    mouse(WM_LBUTTONUP, 0, 60, 40);  // ViewFlag 0x20 erases the band
    // Erasing on release must bring back every pixel of the snapshot taken before the press.
    EXPECT_EQ(pixels(), before) << c.mode;
  }

  // With Shift held the band stays where it was while the end point moves on.
  paint();
  mouse(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
  mouse(WM_MOUSEMOVE, MK_LBUTTON, 60, 40);
  mouse(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 90, 90);
  EXPECT_EQ(surface().pixel(35, 25), BAND_ON_BACK);
  // The band stays put while Shift is held, yet the end point is still tracked, so m_dragEnd moves
  // to 90.
  EXPECT_EQ(core_->m_dragEnd.x, 90);

  // Without ViewFlag 0x20 the band stays until the repaint.
  mouse(WM_LBUTTONUP, 0, 90, 90);
  paint();
  host_->put("ViewFlag", Variant(int16_t{0}));
  mouse(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
  mouse(WM_MOUSEMOVE, MK_LBUTTON, 60, 40);
  mouse(WM_LBUTTONUP, 0, 60, 40);
  // With ViewFlag 0 the release leaves the inverted line on the surface.
  EXPECT_EQ(surface().pixel(35, 25), BAND_ON_BACK);
  // Outside a mode nothing is drawn.
  host_->put("Action", Variant(rNone));
  paint();
  const std::vector<uint32_t> idle = pixels();
  mouse(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
  mouse(WM_MOUSEMOVE, MK_LBUTTON, 60, 40);
  EXPECT_EQ(pixels(), idle);
}

TEST_F(ControlView, ReleasingTheControlLeavesNoPictureBehind) {
  // The count is taken before the document opens, so the difference afterwards is what the control
  // itself holds.
  const SIZE_T objectsBefore = QuorlinLiveGdiObjects();
  view(50, 50);
  EXPECT_GT(QuorlinLiveGdiObjects(), objectsBefore) << "the picture holds a bitmap";
  // Releasing the control must free every GDI object it made, so the count returns to the value
  // before the view.
  host_->release();
  EXPECT_EQ(QuorlinLiveGdiObjects(), objectsBefore);
}

}  // namespace
}  // namespace quorlin::control::testing
