// Input beyond the mouse modes: keys and the wheel scroll and zoom, Esc stops
// a running load, a resize renders the view again, the pointer's shape
// follows the mode, and the viewer interface's view state and lens.
#include <cmath>

#include "fake_engine.h"

namespace quorlin::control::testing {
namespace {

using com::Variant;
using platform::HeadlessWindow;

// Drives one shown control through its host's properties and window messages. Every helper ends
// with UpdateWindow, so the paint that an action or message asks for, and any engine render in it,
// has run before a test reads engine_->renders or the core's fields.
class ControlInput : public ControlFixture {
 protected:
  // A page of `side` x `side` units in a 400 x 400 window.
  void view(uint32_t side, int16_t zoom = rNone) {
    // The fake engine's page fields must be set before rView, since LoadDocument copies them into
    // the document record; a single page is enough for these tests.
    engine_->pageCount = 1;
    engine_->pageWidth = engine_->pageHeight = side;
    // The tests' expected origins, scroll ranges and lens numbers are all worked from this 400 x
    // 400 client area.
    window_ = host_->showInWindow(400, 400);
    ASSERT_EQ(host_->put("FileName", Variant("/docs/page.tif")), S_OK);
    act(rView);
    // With the default rNone no zoom action follows, so the view keeps the zoom the control picks
    // for a new document.
    if (zoom != rNone) act(zoom);
  }
  void act(int16_t action) {
    // Putting Action only sets it; the UpdateWindow below forces the paint that carries it out.
    ASSERT_EQ(host_->put("Action", Variant(action)), S_OK);
    UpdateWindow(window_);
  }
  void send(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    SendMessageA(window_, message, wParam, lParam);
    UpdateWindow(window_);
  }
  void wheel(int delta, WPARAM keys, int x = 0, int y = 0, UINT message = WM_MOUSEWHEEL) {
    // Keys go in the low word and the wheel delta in the high word, each cut to 16 bits, so a
    // negative delta such as -120 travels as its two's-complement WORD; the pointer position goes
    // in lParam.
    send(message, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(delta)), MAKELPARAM(x, y));
  }
  // dynamic_cast on a reference throws std::bad_cast if the window found for window_ is not a
  // HeadlessWindow.
  HeadlessWindow& surface() { return dynamic_cast<HeadlessWindow&>(*platform::findWindow(window_)); }
  int32_t lastViewStatus() {
    // Walks the host's event list from the newest end, so the latest ViewComplete wins; -100 comes
    // back only when none was fired.
    for (auto e = host_->events().rbegin(); e != host_->events().rend(); ++e)
      if (e->id == EVENT_VIEW_COMPLETE) return e->arguments.at(0).toInt();
    return -100;
  }
  com::ComPtr<IQuorlinViewer> viewer() {
    return com::ComPtr<IDispatch>::share(host_->dispatch()).query<IQuorlinViewer>(IID_IQuorlinViewer);
  }

  // Zero until view() or a test shows the window.
  HWND window_ = 0;
};

TEST_F(ControlInput, KeysAndTheWheelScrollByTheScrollBarsSteps) {
  // The largest origin is the page's 3000 pixels less the 400-pixel window, 2600, which End
  // reaches.
  view(3000, rZoom11);  // 3000 pixels: a line is 30, a page 300
  struct Step {
    const char* what;
    UINT message;
    WPARAM wParam;
    int delta;
    double originX;
    double originY;
  };
  // Steps are cumulative, each starting from the previous origin: Down from 300 gives 330; a notch
  // from 0 gives 3 x 30 = 90; the first half notch leaves 90, the second completes a notch and
  // gives 180; Shift moves X to 90 and leaves Y; the horizontal wheel turned left brings X back to
  // 0; the 'A' key (0x41) changes nothing.
  const Step steps[] = {
      {"Page Down", WM_KEYDOWN, VK_NEXT, 0, 0, 300},
      {"Down", WM_KEYDOWN, VK_DOWN, 0, 0, 330},
      {"Up", WM_KEYDOWN, VK_UP, 0, 0, 300},
      {"Page Up", WM_KEYDOWN, VK_PRIOR, 0, 0, 0},
      {"End goes to the page's bottom", WM_KEYDOWN, VK_END, 0, 0, 2600},
      {"Home goes to its top", WM_KEYDOWN, VK_HOME, 0, 0, 0},
      {"Right", WM_KEYDOWN, VK_RIGHT, 0, 30, 0},
      {"Left", WM_KEYDOWN, VK_LEFT, 0, 0, 0},
      {"a notch toward the user scrolls three lines down", WM_MOUSEWHEEL, 0, -WHEEL_DELTA, 0, 90},
      {"half a notch does nothing yet", WM_MOUSEWHEEL, 0, -WHEEL_DELTA / 2, 0, 90},
      {"the second half completes a notch", WM_MOUSEWHEEL, 0, -WHEEL_DELTA / 2, 0, 180},
      {"a notch away scrolls up", WM_MOUSEWHEEL, 0, WHEEL_DELTA, 0, 90},
      {"with Shift the wheel scrolls across", WM_MOUSEWHEEL, MK_SHIFT, -WHEEL_DELTA, 90, 90},
      {"a horizontal wheel turned left", WM_MOUSEHWHEEL, 0, -WHEEL_DELTA, 0, 90},
      {"an unknown key", WM_KEYDOWN, 0x41, 0, 0, 90},
  };
  for (const Step& s : steps) {
    // Wheel steps go through wheel() at client point (10, 10), with whichever wheel message the
    // step names.
    if (s.message == WM_KEYDOWN)
      send(WM_KEYDOWN, s.wParam);
    else
      wheel(s.delta, s.wParam, 10, 10, s.message);
    EXPECT_DOUBLE_EQ(core_->m_originX, s.originX) << s.what;
    EXPECT_DOUBLE_EQ(core_->m_originY, s.originY) << s.what;
    // At 1:1 a page unit is a pixel, so the vertical scroll position and the latest render's
    // sourceY must equal the origin exactly.
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), static_cast<int>(s.originY)) << s.what;
    EXPECT_EQ(engine_->renders.back().sourceY, static_cast<int32_t>(s.originY)) << s.what;
  }
}

TEST_F(ControlInput, CtrlWheelAndPlusMinusZoomAboutAPointThatStaysInPlace) {
  view(40000);  // fitted: 400 / 40000
  struct Step {
    const char* what;
    UINT message;
    WPARAM wParam;
    int delta;
    PagePoint at;
    double zoomFactor;
  };
  const Step steps[] = {
      {"Ctrl and a notch away zooms in", WM_MOUSEWHEEL, MK_CONTROL, WHEEL_DELTA, {123, 77}, 1.5},
      {"two notches toward the user zoom out twice", WM_MOUSEWHEEL, MK_CONTROL, -2 * WHEEL_DELTA, {301, 250}, 4.0 / 9},
      {"+ zooms in about the centre", WM_CHAR, '+', 0, {200, 200}, 1.5},
      {"- zooms out about the centre", WM_CHAR, '-', 0, {200, 200}, 2.0 / 3},
  };
  // Enlarged and moved to the page's middle, so that the origin can move
  // both ways without reaching an edge.
  core_->m_zoom = 0.05;
  // Writing the core's fields directly and refreshing puts the page at 0.05 x 40000 = 2000 pixels
  // with the origin at 15000, so renders.back() matches them before the first step.
  core_->m_originX = core_->m_originY = 15000;
  act(rRefresh);
  for (const Step& s : steps) {
    // Zoom and the previous render are read fresh each step, since the steps build on each other:
    // 0.05 becomes 0.075, then 0.075 x 4/9, then x 1.5 and x 2/3.
    const double zoom = core_->m_zoom;
    const RenderParams before = engine_->renders.back();
    // The page point under the client point before the step: for the first step 15000 + 123 / 0.05
    // = 17460.
    const double pageX = before.sourceX + s.at.x / zoom;
    const double pageY = before.sourceY + s.at.y / zoom;
    if (s.message == WM_CHAR)
      send(WM_CHAR, s.wParam);
    else
      wheel(s.delta, s.wParam, s.at.x, s.at.y);
    EXPECT_NEAR(core_->m_zoom, zoom * s.zoomFactor, 1e-12) << s.what;
    const RenderParams& after = engine_->renders.back();
    // That page point must map back onto the same client point within a pixel; at zoom 0.075 this
    // puts sourceX near 17460 - 123 / 0.075 = 15820.
    EXPECT_NEAR((pageX - after.sourceX) * after.scaleX, s.at.x, 1.0) << s.what;
    EXPECT_NEAR((pageY - after.sourceY) * after.scaleY, s.at.y, 1.0) << s.what;
  }
}

TEST_F(ControlInput, EscStopsARunningLoadAndNothingWhenIdle) {
  // Three progress reports are queued, but the Esc sent from duringLoad arrives before the first,
  // so that first callback answers 0, the fake stops reporting and the load fails.
  engine_->progress = {10, 20, 30};
  engine_->duringLoad = [this] { SendMessageA(window_, WM_KEYDOWN, VK_ESCAPE, 0); };
  view(1000);
  EXPECT_EQ(engine_->answers, (std::vector<int32_t>{0})) << "the first progress call is told to stop";
  EXPECT_EQ(lastViewStatus(), 2);

  // Without the handler the load runs to its end, and the Esc that follows arrives with nothing
  // running.
  engine_->duringLoad = nullptr;
  engine_->answers.clear();
  act(rView);
  send(WM_KEYDOWN, VK_ESCAPE);
  // One progress report during the zoom's render; its answer shows whether the idle Esc still
  // counts.
  engine_->renderProgress = {50};
  act(rZoomUp);
  EXPECT_EQ(engine_->answers.back(), 1) << "an Esc while idle does not stop the next render";
}

TEST_F(ControlInput, AResizeRendersTheViewForTheNewSizeWithItsScrollBars) {
  view(3000, rZoom11);
  const size_t renders = engine_->renders.size();
  // The headless surface is resized first and WM_SIZE then sent with the same size, so the client
  // area the control reads agrees with the message.
  surface().resize(600, 500);
  send(WM_SIZE, 0, MAKELPARAM(600, 500));
  ASSERT_EQ(engine_->renders.size(), renders + 1);
  // destination holds a handle that the fake resolves to a RECT, so it must be nonzero.
  EXPECT_EQ(engine_->renders.back().destination != 0, true);
  int minimum = 0, maximum = 0;
  GetScrollRange(window_, SB_HORZ, &minimum, &maximum);
  // Scroll ranges run to the page's pixels less the client size: 3000 - 600 = 2400 across, 3000 -
  // 500 = 2500 down.
  EXPECT_EQ(maximum, 3000 - 600);
  GetScrollRange(window_, SB_VERT, &minimum, &maximum);
  EXPECT_EQ(maximum, 3000 - 500);
  EXPECT_EQ(core_->m_picture.HasPicture(), true);
  BITMAP info{};
  GetObjectA(core_->m_picture.GetBitmap(), sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 600) << "a new picture, not the old one stretched";
}

TEST_F(ControlInput, ThePointerIsACrossHairForTheZoomWindowAndAnHourglassWhileBusy) {
  // duringLoad runs inside LoadDocument, so it samples the pointer while the load is under way;
  // the single progress report is answered normally and the load completes.
  int shapeDuringLoad = 0;
  engine_->progress = {10};
  engine_->duringLoad = [&] { shapeDuringLoad = surface().cursor(); };
  view(1000);
  EXPECT_EQ(shapeDuringLoad, IDC_WAIT);
  EXPECT_EQ(surface().cursor(), IDC_ARROW) << "the paint gives the cursor back";
  // Action is put without act(), so no paint runs; the shape is checked on the next mouse move.
  host_->put("Action", Variant(rZoomWindow));
  send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(surface().cursor(), IDC_CROSS);
  host_->put("Action", Variant(rPan));
  send(WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
  EXPECT_EQ(surface().cursor(), IDC_ARROW);
}

TEST_F(ControlInput, TheViewerInterfaceKeepsViewsAndDrawsALensFromThePage) {
  // The window is shown before any file is named, so the first viewer calls meet a control with no
  // document.
  window_ = host_->showInWindow(400, 400);
  auto lens = viewer();
  ASSERT_TRUE(lens);
  ViewerViewState state{};
  HBITMAP bitmap = 0;
  EXPECT_EQ(lens->GetViewState(&state), E_FAIL) << "no document yet";
  EXPECT_EQ(lens->RenderLens(0, 0, 300, 3.0, &bitmap), E_FAIL);

  view(4000, rZoom11);
  ASSERT_EQ(lens->GetViewState(&state), S_OK);
  EXPECT_EQ(state.zoom, 1.0);
  EXPECT_EQ(state.pageWidth, 4000u);
  state.zoom = 0.5;
  state.originX = 1000;
  state.originY = 900;
  ASSERT_EQ(lens->SetViewState(&state), S_OK);
  UpdateWindow(window_);
  // The new state is drawn at the next paint: scale 0.5, source at the origin, and the horizontal
  // scroll position in window pixels, 1000 x 0.5 = 500.
  EXPECT_EQ(engine_->renders.back().scaleX, 0.5);
  EXPECT_EQ(engine_->renders.back().sourceX, 1000);
  EXPECT_EQ(engine_->renders.back().sourceY, 900);
  EXPECT_EQ(GetScrollPos(window_, SB_HORZ), 500);

  const size_t renders = engine_->renders.size();
  // A 300-pixel lens at magnification 3.0 over zoom 0.5 draws at scale 1.5, so it spans 300 / 1.5
  // = 200 page units, 100 either side of its centre.
  ASSERT_EQ(lens->RenderLens(200, 100, 300, 3.0, &bitmap), S_OK);
  ASSERT_NE(bitmap, 0u);
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 300);
  EXPECT_EQ(info.bmHeight, 300);
  DeleteObject(bitmap);
  // The lens costs exactly one extra engine render.
  ASSERT_EQ(engine_->renders.size(), renders + 1);
  const RenderParams& drawn = engine_->renders.back();
  EXPECT_EQ(drawn.scaleX, 1.5);
  // The client point (200, 100) is page point (1400, 1100): the lens's centre.
  EXPECT_EQ(drawn.sourceX, 1400 - 100);
  EXPECT_EQ(drawn.sourceY, 1100 - 100);
  // A zero size and a magnification of 0.5 are both refused.
  EXPECT_EQ(lens->RenderLens(0, 0, 0, 3.0, &bitmap), E_INVALIDARG);
  EXPECT_EQ(lens->RenderLens(0, 0, 300, 0.5, &bitmap), E_INVALIDARG);
  // bitmap still held the handle deleted above, so this shows that a refused call writes 0 to it.
  EXPECT_EQ(bitmap, 0u);
}

}  // namespace
}  // namespace quorlin::control::testing
