/*
 * Tests for the headless window backend, driven through the Win32-style calls. They cover creation
 * limits, how the update region is gathered and validated, how messages reach a handler, painting
 * onto the pixel surface, device contexts, scroll bar clamping and visibility, and system cursors
 * set while a message is being handled. WindowHandle destroys each window when its scope ends. The
 * tests that read pixels, scroll state or cursor shape reach the backend through findWindow and a
 * cast to HeadlessWindow.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/user.h"

namespace {

// Destroys the window when the scope ends, including when a failed ASSERT returns early.
struct WindowHandle {
  explicit WindowHandle(HWND h) : handle(h) {}
  ~WindowHandle() { DestroyWindow(handle); }
  HWND handle;
};

TEST(HeadlessWindow, CollectsInvalidationUntilValidated) {
  WindowHandle window(QuorlinCreateHeadlessWindow(200, 100));
  ASSERT_NE(window.handle, 0u);
  RECT client{};
  ASSERT_TRUE(GetClientRect(window.handle, &client));
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);

  RECT update{};
  // A new window has no pending update.
  EXPECT_FALSE(GetUpdateRect(window.handle, &update, FALSE));
  const RECT first{10, 10, 20, 20};
  // Its clipped part {150,50,200,60} joins {10,10,20,20}, giving the bounding box {10,10,200,60}
  // checked below.
  const RECT second{150, 50, 400, 60};  // clipped to the client area
  InvalidateRect(window.handle, &first, FALSE);
  InvalidateRect(window.handle, &second, FALSE);
  ASSERT_TRUE(GetUpdateRect(window.handle, &update, FALSE));
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.top, 10);
  EXPECT_EQ(update.right, 200);
  EXPECT_EQ(update.bottom, 60);
  auto backend = quorlin::platform::findWindow(window.handle);
  // The erase flag stays false until some invalidation asks for it, and then stays set.
  EXPECT_FALSE(backend->updateRegion().erase);
  InvalidateRect(window.handle, nullptr, TRUE);
  EXPECT_TRUE(backend->updateRegion().erase);

  const RECT partial{0, 0, 5, 5};
  // {0,0,5,5} does not cover the bounds {0,0,200,100}, so this validation is ignored as a whole.
  ValidateRect(window.handle, &partial);
  EXPECT_TRUE(GetUpdateRect(window.handle, nullptr, FALSE)) << "a part does not validate the whole";
  ValidateRect(window.handle, nullptr);
  EXPECT_FALSE(GetUpdateRect(window.handle, nullptr, FALSE));
}

// Negative sizes and sizes above QUORLIN_MAX_BITMAP_DIMENSION give handle 0. A 0×0 window is
// accepted. Once destroyed, the handle is stale: every call fails, including a second
// DestroyWindow.
TEST(HeadlessWindow, RefusesBadSizesAndStaleHandles) {
  EXPECT_EQ(QuorlinCreateHeadlessWindow(-1, 10), 0u);
  EXPECT_EQ(QuorlinCreateHeadlessWindow(10, QUORLIN_MAX_BITMAP_DIMENSION + 1), 0u);
  const HWND window = QuorlinCreateHeadlessWindow(0, 0);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(window));
  RECT client{};
  EXPECT_FALSE(GetClientRect(window, &client));
  EXPECT_FALSE(InvalidateRect(window, nullptr, TRUE));
  EXPECT_FALSE(DestroyWindow(window));
}


namespace paint_and_messages {

using quorlin::platform::HeadlessWindow;

// Null when the handle is stale or its backend is not a HeadlessWindow.
std::shared_ptr<HeadlessWindow> headless(HWND window) {
  return std::dynamic_pointer_cast<HeadlessWindow>(quorlin::platform::findWindow(window));
}

// Records each message; paints a red square at the pointer of WM_PAINT.
class Recorder final : public quorlin::platform::MessageHandler {
 public:
  // Records every message with signed x and y taken from lParam. Any other message returns 7, so
  // the test can see that SendMessageA passes the handler's result back. For WM_PAINT it keeps
  // rcPaint and draws a red 2×2 square between BeginPaint and EndPaint.
  LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.push_back({message, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    if (message != WM_PAINT) return 7;
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    painted = paint.rcPaint;
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT square{2, 2, 4, 4};
    FillRect(dc, &square, red);
    DeleteObject(red);
    EndPaint(window, &paint);
    return 0;
  }
  struct Seen {
    UINT message;
    WPARAM wParam;
    int x;
    int y;
  };
  std::vector<Seen> seen;
  RECT painted{};
};

TEST(HeadlessWindow, DeliversMessagesAndRunsThePendingPaintOverItsSurface) {
  WindowHandle window(QuorlinCreateHeadlessWindow(8, 6));
  Recorder recorder;
  ASSERT_TRUE(quorlin::platform::setMessageHandler(window.handle, &recorder));
  // No update is pending, so UpdateWindow sends no WM_PAINT.
  EXPECT_TRUE(UpdateWindow(window.handle));
  EXPECT_TRUE(recorder.seen.empty()) << "nothing to paint";

  // MAKELPARAM(-3, 5) packs -3 as a 16-bit word; GET_X_LPARAM sign-extends it back to -3.
  EXPECT_EQ(SendMessageA(window.handle, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-3, 5)), 7);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].wParam, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(recorder.seen[0].x, -3) << "coordinates are signed";
  EXPECT_EQ(recorder.seen[0].y, 5);

  const RECT area{1, 1, 5, 5};
  // With erase set, BeginPaint fills {1,1,5,5} with the window colour before the handler draws the
  // red square inside it.
  InvalidateRect(window.handle, &area, TRUE);
  ASSERT_TRUE(UpdateWindow(window.handle));
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[1].message, WM_PAINT);
  EXPECT_EQ(recorder.painted.left, 1);
  EXPECT_EQ(recorder.painted.bottom, 5);
  EXPECT_FALSE(GetUpdateRect(window.handle, nullptr, FALSE)) << "the paint validated";
  auto surface = headless(window.handle);
  // GetSysColor gives red in the low byte, but surface pixels are 0x00RRGGBB, so the red and blue
  // bytes swap places. For example, RGB(1,2,3) becomes 0x010203.
  const uint32_t windowColour = 0xFFFFFF & ((GetSysColor(COLOR_WINDOW) & 0xFF) << 16 |
                                            (GetSysColor(COLOR_WINDOW) & 0xFF00) |
                                            (GetSysColor(COLOR_WINDOW) >> 16 & 0xFF));
  EXPECT_EQ(surface->pixel(2, 2), 0xFF0000u) << "drawn";
  EXPECT_EQ(surface->pixel(1, 1), windowColour) << "erased";
  // The surface starts zeroed, and nothing outside the update region is filled.
  EXPECT_EQ(surface->pixel(0, 0), 0u) << "outside the update region: untouched";

  // Without a handler the default handling validates.
  quorlin::platform::setMessageHandler(window.handle, nullptr);
  // With no handler, DefWindowProcA's BeginPaint/EndPaint clear the region, and the detached
  // recorder sees nothing more.
  InvalidateRect(window.handle, nullptr, FALSE);
  UpdateWindow(window.handle);
  EXPECT_FALSE(GetUpdateRect(window.handle, nullptr, FALSE));
  EXPECT_EQ(recorder.seen.size(), 2u);
}

// A DC from GetDC writes straight into the surface. RGB(1,2,3) reads back as 0x010203. GetDC on
// handle 0 gives no DC.
TEST(HeadlessWindow, AWindowDeviceContextDrawsOnTheSurface) {
  WindowHandle window(QuorlinCreateHeadlessWindow(4, 3));
  const HDC dc = GetDC(window.handle);
  ASSERT_NE(dc, 0u);
  SetPixel(dc, 3, 2, RGB(1, 2, 3));
  EXPECT_EQ(ReleaseDC(window.handle, dc), 1);
  EXPECT_EQ(headless(window.handle)->pixel(3, 2), 0x010203u);
  EXPECT_EQ(GetDC(0), 0u);
}

// The position is clamped into [minimum, max(minimum, maximum)], and a bar is visible only when
// maximum > minimum. For example, 5000 in 0..2700 becomes 2700 and -4 becomes 0. With range
// 0..-200, 30 becomes the minimum 0 and the bar is hidden, while GetScrollRange still reports
// -200.
TEST(HeadlessWindow, ScrollBarsKeepTheirPositionInRangeAndHideWithoutRoom) {
  WindowHandle window(QuorlinCreateHeadlessWindow(10, 10));
  struct Case {
    int bar;
    int minimum;
    int maximum;
    int position;
    int expectedPosition;
    bool visible;
  };
  const Case cases[] = {
      {SB_HORZ, 0, 2700, 300, 300, true},  {SB_HORZ, 0, 2700, 5000, 2700, true},
      {SB_VERT, 0, 100, -4, 0, true},      {SB_VERT, 0, 0, 50, 0, false},
      {SB_HORZ, 0, -200, 30, 0, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetScrollRange(window.handle, c.bar, c.minimum, c.maximum, FALSE));
    SetScrollPos(window.handle, c.bar, c.position, TRUE);
    EXPECT_EQ(GetScrollPos(window.handle, c.bar), c.expectedPosition) << c.maximum << " " << c.position;
    EXPECT_EQ(headless(window.handle)->scrollBar(c.bar).visible, c.visible) << c.maximum;
    // Preset to 1, so a maximum of 0 is seen only if GetScrollRange actually writes it.
    int low = 1, high = 1;
    ASSERT_TRUE(GetScrollRange(window.handle, c.bar, &low, &high));
    EXPECT_EQ(high, c.maximum);
  }
  // The redraw counter grows only when redraw is TRUE. Bar 5 is neither SB_HORZ nor SB_VERT and is
  // refused.
  const int before = headless(window.handle)->scrollBar(SB_VERT).redraws;
  SetScrollRange(window.handle, SB_VERT, 0, 10, FALSE);
  EXPECT_EQ(headless(window.handle)->scrollBar(SB_VERT).redraws, before);
  SetScrollRange(window.handle, SB_VERT, 0, 10, TRUE);
  EXPECT_EQ(headless(window.handle)->scrollBar(SB_VERT).redraws, before + 1);
  EXPECT_FALSE(SetScrollRange(window.handle, 5, 0, 10, TRUE)) << "no such bar";
}

}  // namespace paint_and_messages

}  // namespace

// Sets a cursor from inside the window's message, as a control does.
class CursorSetter final : public quorlin::platform::MessageHandler {
 public:
  // Treats WM_MOUSEMOVE's wParam as a cursor handle and sets it while this window's message is
  // being handled, keeping the cursor it replaced.
  LRESULT windowProc(HWND, UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_MOUSEMOVE) previous = SetCursor(static_cast<HCURSOR>(wParam));
    return 0;
  }
  HCURSOR previous = 0;
};

// LoadCursorA gives distinct, repeatable handles for arrow, wait and cross, and 0 for any other id
// or any non-null module. SetCursor changes the backend's shape only while handling a message.
// Outside one, or with an unrecognised handle, it just records the handle for the thread.
TEST(HeadlessWindow, ACursorSetWhileHandlingAMessageShowsOverThatWindow) {
  const HCURSOR arrow = LoadCursorA(0, MAKEINTRESOURCEA(IDC_ARROW));
  const HCURSOR wait = LoadCursorA(0, MAKEINTRESOURCEA(IDC_WAIT));
  const HCURSOR cross = LoadCursorA(0, MAKEINTRESOURCEA(IDC_CROSS));
  ASSERT_NE(arrow, 0u);
  EXPECT_NE(wait, arrow);
  EXPECT_NE(cross, wait);
  EXPECT_EQ(LoadCursorA(0, MAKEINTRESOURCEA(IDC_CROSS)), cross) << "system cursors are shared";
  EXPECT_EQ(LoadCursorA(0, MAKEINTRESOURCEA(32513)), 0u) << "no text-beam cursor";
  EXPECT_EQ(LoadCursorA(1, MAKEINTRESOURCEA(IDC_ARROW)), 0u) << "no module cursors";

  WindowHandle window(QuorlinCreateHeadlessWindow(10, 10));
  auto backend = std::dynamic_pointer_cast<quorlin::platform::HeadlessWindow>(
      quorlin::platform::findWindow(window.handle));
  CursorSetter setter;
  ASSERT_TRUE(quorlin::platform::setMessageHandler(window.handle, &setter));
  // Set first so that `previous` is known to be the arrow.
  SetCursor(arrow);
  SendMessageA(window.handle, WM_MOUSEMOVE, cross, 0);
  EXPECT_EQ(backend->cursor(), IDC_CROSS);
  EXPECT_EQ(setter.previous, arrow);
  EXPECT_EQ(GetCursor(), cross);
  EXPECT_EQ(SetCursor(wait), cross) << "outside a message the cursor is only recorded";
  EXPECT_EQ(backend->cursor(), IDC_CROSS);
  SendMessageA(window.handle, WM_MOUSEMOVE, 0x1234, 0);
  EXPECT_EQ(backend->cursor(), IDC_CROSS) << "an unknown handle changes no shape";
  SetCursor(arrow);
  quorlin::platform::setMessageHandler(window.handle, nullptr);
}
