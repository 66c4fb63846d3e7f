// The Qt backend of the runtime's windows, under real Qt events: paints run
// from the event loop over the surface Qt shows, input arrives as messages
// in device pixels, scroll bars speak scroll messages, a resize makes a new
// surface.
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <vector>

#include "qt_test_application.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/qt/control_window.h"

namespace quorlin::qt::testing {
namespace {

// One recorded call to the handler. The defaulted == lets whole message lists be compared with
// EXPECT_EQ.
struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Message&) const = default;
};

// Records messages and paints a red square where it is told to.
class Recorder final : public platform::MessageHandler {
 public:
  // Registers itself as the window's handler when constructed and unregisters when destroyed, so
  // it must die before the window does; TearDown keeps that order.
  explicit Recorder(HWND window) : window_(window) { platform::setMessageHandler(window, this); }
  ~Recorder() { platform::setMessageHandler(window_, nullptr); }
  LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    // Every message is recorded first; only WM_PAINT then draws.
    if (message != WM_PAINT) return 0;
    PAINTSTRUCT paint{};
    // The square is filled in client device pixels between BeginPaint and EndPaint; after this
    // paint the test expects no update region to be left.
    const HDC dc = BeginPaint(window, &paint);
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &square, red);
    DeleteObject(red);
    EndPaint(window, &paint);
    return 0;
  }
  std::vector<Message> only(UINT wanted) const {
    std::vector<Message> found;
    for (const Message& m : messages)
      if (m.message == wanted) found.push_back(m);
    return found;
  }
  std::vector<Message> messages;
  // The device-pixel rectangle painted on WM_PAINT; the tests read pixel (15, 15), which lies
  // inside it.
  RECT square{10, 10, 20, 20};

 private:
  HWND window_;
};

class QtWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<ControlWindow>();
    // 200 by 150 logical pixels. The client rect in device pixels is this times the device pixel
    // ratio, e.g. 400 by 300 at ratio 2.
    window->resizeClientArea(QSize(200, 150));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The recorder is attached only after the window is exposed; processEvents then runs any paint
    // already posted, so each test starts from a settled window.
    recorder = std::make_unique<Recorder>(window->handle());
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // The recorder goes first so that it unregisters while the handle still exists.
    recorder.reset();
    window.reset();
  }
  QWidget* client() { return window->clientArea(); }
  qreal ratio() { return client()->devicePixelRatioF(); }

  std::unique_ptr<ControlWindow> window;
  std::unique_ptr<Recorder> recorder;
};

TEST_F(QtWindow, PaintsRunFromTheEventLoopOverTheSurfaceQtShows) {
  RECT area{};
  ASSERT_TRUE(GetClientRect(window->handle(), &area));
  EXPECT_EQ(area.right, static_cast<LONG>(200 * ratio()));
  EXPECT_EQ(area.bottom, static_cast<LONG>(150 * ratio()));
  recorder->messages.clear();
  // Two whole-window invalidations happen before the event loop runs; the backend posts only one
  // paint event for both.
  InvalidateRect(window->handle(), nullptr, TRUE);
  InvalidateRect(window->handle(), nullptr, TRUE);
  EXPECT_TRUE(recorder->messages.empty()) << "the paint waits for the event loop";
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder->only(WM_PAINT).size(), 1u) << "invalidations add up to one paint";
  // Nothing remains invalid once the paint has run.
  EXPECT_FALSE(GetUpdateRect(window->handle(), nullptr, FALSE));
  // The mask drops the alpha byte of the RGB32 pixel.
  EXPECT_EQ(window->surface().pixel(15, 15) & 0xFFFFFF, 0xFF0000u);
  const QImage shown = client()->grab().toImage();  // device pixels
  EXPECT_EQ(shown.pixel(15, 15) & 0xFFFFFF, 0xFF0000u) << "Qt shows the surface";

  // Drawing outside a paint shows too.
  const HDC dc = GetDC(window->handle());
  // Drawing through GetDC outside a paint must reach the widget without any invalidation; the grab
  // reads device pixel (45, 45), inside the 40 to 50 spot.
  const HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  const RECT spot{40, 40, 50, 50};
  FillRect(dc, &spot, blue);
  DeleteObject(blue);
  ReleaseDC(window->handle(), dc);
  EXPECT_EQ(client()->grab().toImage().pixel(45, 45) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(QtWindow, MouseKeysAndWheelArriveAsMessagesInDevicePixels) {
  recorder->messages.clear();
  // Converts logical widget coordinates into the device-pixel lParam the handler receives; at
  // ratio 1.5, (20, 30) becomes (30, 45).
  const auto at = [this](int x, int y) {
    return MAKELPARAM(static_cast<int>(x * ratio()), static_cast<int>(y * ratio()));
  };
  QTest::mousePress(client(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 30));
  QTest::mouseMove(client(), QPoint(60, 70));
  QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
  // mouseClick gives a down and an up; the up keeps the Control flag but carries no button flag.
  QTest::mouseClick(client(), Qt::RightButton, Qt::ControlModifier, QPoint(5, 6));
  QTest::keyClick(client(), Qt::Key_PageDown);
  QTest::keyClick(client(), Qt::Key_Plus);
  // The wheel event is sent directly. Its delta of -120 is expected as the 16-bit high word of
  // wParam, 0xFF88.
  QWheelEvent wheel(QPointF(30, 40), client()->mapToGlobal(QPointF(30, 40)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(client(), &wheel);
  std::vector<Message> input;
  for (const Message& m : recorder->messages)
    if (m.message != WM_PAINT && m.message != WM_KEYUP) input.push_back(m);
  const std::vector<Message> expected = {
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(20, 30)},
      {WM_MOUSEMOVE, MK_LBUTTON, at(60, 70)},
      {WM_LBUTTONUP, 0, at(60, 70)},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, at(5, 6)},
      {WM_RBUTTONUP, MK_CONTROL, at(5, 6)},
      {WM_KEYDOWN, VK_NEXT, 0},
      {WM_CHAR, '+', 0},
      {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), at(30, 40)},
  };
  EXPECT_EQ(input, expected);
}

TEST_F(QtWindow, ScrollBarsShowTheirRangeAndSpeakScrollMessages) {
  QScrollBar* bar = window->scrollBar(SB_VERT);
  EXPECT_FALSE(bar->isVisible());
  const int widthBefore = client()->width();
  // A range above zero makes the bar appear; position 100 with redraw is set before the event loop
  // runs.
  SetScrollRange(window->handle(), SB_VERT, 0, 1000, FALSE);
  SetScrollPos(window->handle(), SB_VERT, 100, TRUE);
  QCoreApplication::processEvents();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_LT(client()->width(), widthBefore) << "the client area gives the bar its room";
  EXPECT_EQ(bar->value(), 100);
  recorder->messages.clear();

  // A click in the trough below the thumb: a page down, then the end.
  QStyleOptionSlider option;
  // The style option mirrors the bar's state, so the style places the thumb's rectangle exactly
  // where the bar draws it.
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = option.sliderValue = bar->value();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  // Twenty pixels above the bottom, at the thumb's x, lies in the trough below a thumb that sits
  // at position 100 of 1000.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(thumb.center().x(), bar->height() - 20));
  // A drag of the thumb: tracking, then the position where it was let go.
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
  QTest::mouseMove(bar, thumb.center() + QPoint(0, 30));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, thumb.center() + QPoint(0, 30));
  const std::vector<Message> scrolls = recorder->only(WM_VSCROLL);
  // At least a page-down, an end, one track, a position and a final end.
  ASSERT_GE(scrolls.size(), 5u);
  EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_PAGEDOWN);
  EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL);
  EXPECT_EQ(LOWORD(scrolls[2].wParam), SB_THUMBTRACK);
  // The second last message is the release. The last is SB_ENDSCROLL, and the one before the
  // release is the last tracking message.
  const Message released = scrolls[scrolls.size() - 2];
  EXPECT_EQ(LOWORD(released.wParam), SB_THUMBPOSITION);
  EXPECT_GT(HIWORD(released.wParam), 100);
  EXPECT_EQ(HIWORD(released.wParam), HIWORD(scrolls[scrolls.size() - 3].wParam)) << "where it was tracked";
  EXPECT_EQ(LOWORD(scrolls.back().wParam), SB_ENDSCROLL);
  // The recorder never calls SetScrollPos, so the bar is expected back at 100 after both gestures.
  EXPECT_EQ(bar->value(), 100) << "the bar stays where the handler keeps it";

  // An empty range hides the bar, and the client area takes its width back.
  SetScrollRange(window->handle(), SB_VERT, 0, 0, TRUE);
  QCoreApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(client()->width(), widthBefore) << "the client area grows back";
}

TEST_F(QtWindow, AResizeMakesANewSurfaceInvalidatesAndTellsTheHandler) {
  recorder->messages.clear();
  window->resizeClientArea(QSize(320, 240));
  QCoreApplication::processEvents();
  // WM_SIZE carries the surface size in device pixels, with the width in the low word.
  const LPARAM size = MAKELPARAM(static_cast<int>(320 * ratio()), static_cast<int>(240 * ratio()));
  ASSERT_FALSE(recorder->only(WM_SIZE).empty());
  EXPECT_EQ(recorder->only(WM_SIZE).back().lParam, size);
  // The backend sends WM_SIZE synchronously when it makes the surface but only posts the paint, so
  // the paint comes last.
  EXPECT_EQ(recorder->messages.back().message, static_cast<UINT>(WM_PAINT)) << "then the new surface is painted";
  EXPECT_EQ(window->surface().width(), static_cast<int>(320 * ratio()));
}

TEST_F(QtWindow, TheCursorSetWhileHandlingAMessageShowsOverTheClientArea) {
  class CursorSetter final : public platform::MessageHandler {
   public:
    LRESULT windowProc(HWND, UINT message, WPARAM, LPARAM) override {
      // The backend maps IDC_CROSS to Qt::CrossCursor.
      if (message == WM_MOUSEMOVE) SetCursor(LoadCursorA(0, MAKEINTRESOURCEA(IDC_CROSS)));
      return 0;
    }
  } setter;
  platform::setMessageHandler(window->handle(), &setter);
  QTest::mouseMove(client(), QPoint(30, 30));
  EXPECT_EQ(client()->cursor().shape(), Qt::CrossCursor);
  // The arrow is restored and the recorder put back because the local setter dies at the end of
  // this test, while the window lives on until TearDown.
  SetCursor(LoadCursorA(0, MAKEINTRESOURCEA(IDC_ARROW)));
  platform::setMessageHandler(window->handle(), recorder.get());
}

TEST_F(QtWindow, TheWindowsHandleDiesWithTheWidget) {
  const HWND handle = window->handle();
  // The recorder is released first so that it unregisters from a live handle.
  recorder.reset();
  window.reset();
  EXPECT_FALSE(IsWindow(handle));
}

}  // namespace
}  // namespace quorlin::qt::testing
