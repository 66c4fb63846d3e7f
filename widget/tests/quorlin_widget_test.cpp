// QuorlinWidget under real Qt events on Qt's offscreen platform, with the
// real control, engine and plug-ins: what a person's drags, scroll bar
// clicks, wheel turns, resizes and keys do matches what the same messages do
// to the control in a headless window, pixel for pixel. The engine serves
// one control at a time, so the headless control replays the messages
// after the widget is gone.
#include <QKeyEvent>
#include <QMetaProperty>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "qt_test_application.h"
#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/control/viewer.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/qt/control_window.h"
#include "quorlin/testing/temp_dir.h"
#include "quorlin/widget/quorlin_widget.h"


namespace quorlin::qt::testing {
namespace {

using com::Variant;
using control::HostedControl;

// An OLE colour with all three channels at full; the twin's ambient back colour matches the
// widget's setBackColor(Qt::white).
constexpr OLE_COLOR WHITE = 0x00FFFFFF;

// Writes a drawing as an EDMICS file.
void writeDrawing(const std::string& path, int32_t width, int32_t height, uint32_t seed) {
  const g4fixture::Bilevel picture = g4fixture::makeDrawing(width, height, seed, 400);
  quorlin::testing::writeFileBytes(path,
                                   g4fixture::edmicsFile(width, height, g4fixture::edmicsEntries(picture, {})));
}

void settle() {
  // A fixed 20 passes let queued work run, such as zero-delay timers and repaints; timers with a
  // delay need qWait.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

com::ComPtr<IQuorlinViewer> viewerOf(IDispatch* dispatch) {
  return com::ComPtr<IDispatch>::share(dispatch).query<IQuorlinViewer>(IID_IQuorlinViewer);
}

// The control in a headless window, driven by messages: the reference.
class HeadlessTwin {
 public:
  HeadlessTwin(const std::string& file, QSize size) {
    control::HostOptions options;
    options.ambientBackColor = WHITE;
    options.ambientForeColor = 0;
    auto hosted = HostedControl::create(options);
    if (!hosted) throw std::runtime_error(hosted.error().message);
    host = std::move(*hosted);
    window = host->showInWindow(size.width(), size.height());
    // 2 is ScaletoGray, the third RasterScaleMode, matching what open() sets on the widget.
    host->put("RasterScale", Variant(int16_t{2}));
    host->put("FileName", Variant(file));
    act(control::rView);
  }
  void act(int16_t action) {
    host->put("Action", Variant(action));
    // UpdateWindow paints at once, so the backend's pixels are current when compared.
    UpdateWindow(window);
  }
  void send(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    // SendMessageA returns after the control has handled the message; the paint follows straight
    // after.
    SendMessageA(window, message, wParam, lParam);
    UpdateWindow(window);
  }
  // Takes the size the Qt client area took, as a resize does there.
  void matchSize(QSize size) {
    RECT client{};
    GetClientRect(window, &client);
    // A size already matching sends no WM_SIZE, so the control does not lay out again.
    if (client.right == size.width() && client.bottom == size.height()) return;
    // The backend surface is resized first so the control's relayout on WM_SIZE draws into the new
    // size.
    backend().resize(size.width(), size.height());
    send(WM_SIZE, 0, MAKELPARAM(size.width(), size.height()));
  }
  // The number of pixels that differ from `shown`, after taking its size.
  size_t differences(const QImage& shown) {
    matchSize(shown.size());
    size_t differing = 0;
    // Qt pixels carry alpha in the top byte; the mask compares only red, green and blue.
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) differing += (shown.pixel(x, y) & 0xFFFFFF) != backend().pixel(x, y);
    return differing;
  }
  platform::HeadlessWindow& backend() {
    return dynamic_cast<platform::HeadlessWindow&>(*platform::findWindow(window));
  }
  ViewerViewState view() {
    ViewerViewState state{};
    viewerOf(host->dispatch())->GetViewState(&state);
    return state;
  }

  std::unique_ptr<HostedControl> host;
  HWND window = 0;
};

class WidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new quorlin::testing::TempDir;
    // a.tg4 and b.tg4 share the 3000 x 2200 size with different seeds; c.tg4 is 2500 wide, so the
    // keep-view test sees one match and one mismatch.
    writeDrawing(folder->file("a.tg4"), 3000, 2200, 1);
    writeDrawing(folder->file("b.tg4"), 3000, 2200, 2);
    writeDrawing(folder->file("c.tg4"), 2500, 2200, 3);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void TearDown() override {
    // The twin goes first, then the widget, so neither control is alive when the next test opens
    // one.
    twin.reset();
    widget.reset();
  }
  static std::string file(const char* name) { return folder->file(name); }

  // A widget of a 400 x 300 client area showing `name`.
  void open(const char* name = "a.tg4", QSize size = QSize(400, 300)) {
    widget = std::make_unique<QuorlinWidget>();
    ASSERT_TRUE(widget->hasControl()) << widget->errorString().toStdString();
    // Sized before show so the first layout is at the requested client size.
    widget->resizeClientArea(size);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    // The same colours and raster scale as the twin's, so their pixels can match exactly.
    widget->setBackColor(Qt::white);
    widget->setForeColor(Qt::black);
    widget->setRasterScale(QuorlinWidget::ScaletoGray);
    view(name);
    // Taken after the load, so replay opens the twin at the size the client area really had.
    openedSize = surface().size();
  }
  void view(const char* name) {
    // The spy is made before the writes so a ViewComplete raised during setAction is not missed;
    // wait allows 10 seconds.
    QSignalSpy done(widget.get(), &QuorlinWidget::ViewComplete);
    widget->setFileName(QString::fromStdString(file(name)));
    widget->setAction(QuorlinWidget::rView);
    ASSERT_TRUE(done.wait(10000));
    settle();
  }
  // The widget goes; the headless control opens the same file at the size
  // the widget's client area had when it opened it.
  void replay(const char* name = "a.tg4") {
    widget.reset();
    twin = std::make_unique<HeadlessTwin>(file(name), openedSize);
  }
  QWidget* client() { return widget->controlWindow()->clientArea(); }
  QImage surface() {
    settle();
    return widget->controlWindow()->surface().copy();
  }
  // Reads the position the control set on its own window's scroll bar.
  int scrollPos(int bar) { return GetScrollPos(widget->controlWindow()->handle(), bar); }
  ViewerViewState widgetView() {
    ViewerViewState state{};
    viewerOf(widget->controlDispatch())->GetViewState(&state);
    return state;
  }
  QScrollBar* verticalBar() { return widget->controlWindow()->scrollBar(SB_VERT); }
  // Rebuilds the style option QScrollBar paints with, so the thumb's rectangle is where the style
  // draws it.
  QRect thumbOf(QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  }

  static quorlin::testing::TempDir* folder;
  std::unique_ptr<QuorlinWidget> widget;
  std::unique_ptr<HeadlessTwin> twin;
  QSize openedSize;
};

quorlin::testing::TempDir* WidgetTest::folder = nullptr;

TEST_F(WidgetTest, AZoomWindowDraggedWithTheMouseZoomsAsTheHeadlessWindowDoes) {
  open();
  widget->setAction(QuorlinWidget::rZoomWindow);
  const QPoint from(60, 50), middle(100, 90), to(220, 170);
  QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(client(), middle);
  QTest::mouseMove(client(), to);
  EXPECT_EQ(client()->cursor().shape(), Qt::CrossCursor) << "the zoom window's pointer";
  QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, to);
  const QImage shown = surface();
  const double zoom = widgetView().zoom;
  // 400 / 3000 is the scale at which the 3000-pixel-wide page fills the 400-pixel client area; the
  // drag must more than double it.
  EXPECT_GT(zoom, 2.0 * 400 / 3000) << "the drag zoomed in";
  EXPECT_TRUE(verticalBar()->isVisible());

  replay();
  twin->host->put("Action", Variant(control::rZoomWindow));
  // The same press, moves and release as messages; MAKELPARAM puts x in the low word and y in the
  // high one.
  for (const auto& [message, keys, at] : {std::tuple{WM_LBUTTONDOWN, MK_LBUTTON, from},
                                          {WM_MOUSEMOVE, MK_LBUTTON, middle},
                                          {WM_MOUSEMOVE, MK_LBUTTON, to},
                                          {WM_LBUTTONUP, WPARAM{0}, to}})
    twin->send(message, keys, MAKELPARAM(at.x(), at.y()));
  // Exact equality: the same steps must give the same double.
  EXPECT_EQ(twin->view().zoom, zoom);
  EXPECT_EQ(twin->differences(shown), 0u);
}

TEST_F(WidgetTest, TheScrollBarsThumbAndTroughScrollAsTheirMessagesDo) {
  open();
  widget->setAction(QuorlinWidget::rZoom11);
  const QSize zoomedSize = surface().size();
  QScrollBar* bar = verticalBar();
  ASSERT_TRUE(bar->isVisible());
  const QRect thumb = thumbOf(bar);
  // 25 pixels above the bar's end lies in the trough below the thumb.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(thumb.center().x(), bar->height() - 25));
  EXPECT_EQ(scrollPos(SB_VERT), 220) << "a page is a tenth of the page's 2200 pixels";
  const QImage afterPage = surface();

  // Dragging the thumb leaves the view until the thumb is let go.
  const QRect moved = thumbOf(bar);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, moved.center());
  QTest::mouseMove(bar, moved.center() + QPoint(0, 40));
  EXPECT_EQ(surface(), afterPage) << "thumb tracking leaves the view";
  const int tracked = bar->sliderPosition();
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, moved.center() + QPoint(0, 40));
  // The 40-pixel drag moved the tracked position past the page-down position of 220.
  EXPECT_GT(tracked, 220);
  EXPECT_EQ(scrollPos(SB_VERT), tracked);
  const QImage afterThumb = surface();

  replay();
  twin->act(control::rZoom11);
  // The twin takes the surface size measured after the widget's rZoom11 before it scrolls.
  twin->matchSize(zoomedSize);
  twin->send(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0));
  twin->send(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0));
  EXPECT_EQ(twin->differences(afterPage), 0u) << "a click in the trough is a page down";
  // MAKEWPARAM keeps only 16 bits of the position; positions within the page's 2200 pixels fit.
  twin->send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(tracked)));
  twin->send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(tracked)));
  twin->send(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0));
  EXPECT_EQ(twin->differences(afterThumb), 0u) << "the thumb let go is a thumb position";
}

TEST_F(WidgetTest, CtrlWheelZoomsKeepingThePointUnderThePointer) {
  open();
  const QPoint at(250, 120);
  for (const int turn : {120, 120, -120}) {
    const ViewerViewState before = widgetView();
    // The page point under the pointer: at zoom 0.5 and origin 100, x 250 is page column 600.
    const double pageX = std::trunc(before.originX) + at.x() / before.zoom;
    const double pageY = std::trunc(before.originY) + at.y() / before.zoom;
    // Control held with a wheel turn of 120, one notch up, or -120, one notch down.
    QWheelEvent wheel(at, client()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, turn), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(client(), &wheel);
    settle();
    const ViewerViewState after = widgetView();
    // A notch up multiplies the zoom by 1.5 and one down by 2/3, so the three turns leave it at
    // 1.5 times the start.
    EXPECT_NEAR(after.zoom, before.zoom * (turn > 0 ? 1.5 : 2.0 / 3), 1e-12);
    // The one-pixel tolerance covers the origin's truncation to whole page pixels.
    EXPECT_NEAR((pageX - std::trunc(after.originX)) * after.zoom, at.x(), 1.0) << turn;
    EXPECT_NEAR((pageY - std::trunc(after.originY)) * after.zoom, at.y(), 1.0) << turn;
  }
}

TEST_F(WidgetTest, AResizeLaysTheViewOutAgain) {
  open();
  widget->setAction(QuorlinWidget::rZoom11);
  const QSize zoomedSize = surface().size();
  widget->resizeClientArea(QSize(520, 380));
  const QImage shown = surface();
  EXPECT_GT(shown.width(), 400);
  EXPECT_EQ(widget->Bmp().size(), shown.size()) << "rendered for the new size, not stretched";

  replay();
  twin->act(control::rZoom11);
  twin->matchSize(zoomedSize);
  EXPECT_EQ(twin->differences(shown), 0u);
}

TEST_F(WidgetTest, EscDuringALongLoadStopsIt) {
  open();
  bool escSent = false;
  QObject::connect(widget.get(), &QuorlinWidget::Progress, widget.get(), [&](int) {
    if (escSent) return;
    escSent = true;  // a person presses Esc while the file loads
    // Posted, not sent: it waits in the queue until the processEvents the widget runs after
    // Progress.
    QCoreApplication::postEvent(client(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  QSignalSpy done(widget.get(), &QuorlinWidget::ViewComplete);
  widget->setFileName(QString::fromStdString(file("b.tg4")));
  widget->setAction(QuorlinWidget::rView);
  ASSERT_TRUE(done.wait(10000));
  EXPECT_TRUE(escSent);
  EXPECT_EQ(done.first().at(0).toInt(), 2) << "the load was stopped";
}

TEST_F(WidgetTest, PropertyWritesRaiseTheirNotifySignals) {
  widget = std::make_unique<QuorlinWidget>();
  ASSERT_TRUE(widget->hasControl());
  const QMetaObject* meta = widget->metaObject();
  int written = 0;
  // Starting at propertyOffset skips QWidget's inherited properties, leaving QuorlinWidget's own.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const QByteArray name = property.name();
    // Even the read-only Bmp and hDC must declare a notify signal.
    ASSERT_TRUE(property.hasNotifySignal()) << name.constData();
    if (!property.isWritable()) continue;
    QVariant value;
    switch (property.typeId()) {
      // The negated current value guarantees a change for each bool.
      case QMetaType::Bool: value = !property.read(widget.get()).toBool(); break;
      case QMetaType::Int: value = 3; break;
      case QMetaType::Double: value = 90.0; break;
      case QMetaType::QString: value = QStringLiteral("/nowhere/file.tg4"); break;
      case QMetaType::QColor: value = QColor(10, 20, 30); break;
      default: value = property.isEnumType() ? 1 : 0; break;  // an enumeration's second value
    }
    // Two properties get values of their own: FilterPath the module's folder, and Action rRefresh,
    // where the enum default of 1 would be rView.
    if (name == "FilterPath") value = QString::fromStdString(quorlin::testing::moduleDir());
    if (name == "Action") value = static_cast<int>(QuorlinWidget::rRefresh);
    QSignalSpy notified(widget.get(), property.notifySignal());
    ASSERT_TRUE(property.write(widget.get(), value)) << name.constData();
    EXPECT_EQ(notified.count(), 1) << name.constData();
    QVariant read = property.read(widget.get());
    // An enum property reads back as its enum type; as an int it compares with the int written.
    if (property.isEnumType()) read = read.toInt();
    EXPECT_EQ(read, value) << name.constData();
    ++written;
  }
  // Of the 34 declared properties Bmp and hDC are read-only, leaving 32: the 30 automation
  // properties and the two widget options.
  EXPECT_EQ(written, 32) << "every writable automation property, the magnifier and keeping the view";
}

TEST_F(WidgetTest, TheLensIsDrawnFromThePageAtThreeTimesTheScale) {
  open();
  widget->setMagnifier(true);
  const QPoint at(200, 150);
  QTest::mouseMove(client(), at);
  // 200 ms covers the zero-delay draw and any 20 ms retries while the control is busy.
  QTest::qWait(200);  // the lens draws again once the pointer rests
  // findChild returns the first QWidget child of the client area, taken here to be the lens.
  auto* lens = client()->findChild<QWidget*>();
  ASSERT_NE(lens, nullptr);
  EXPECT_TRUE(lens->isVisible());
  // 150 is half the 300-pixel lens.
  EXPECT_EQ(lens->geometry().topLeft(), at - QPoint(150, 150)) << "centred on the pointer";
  const QImage lensPicture = lens->grab().toImage();
  const ViewerViewState view = widgetView();
  widget->setMagnifier(false);
  EXPECT_EQ(client()->findChild<QWidget*>(), nullptr);

  // The same page region rendered by a headless control's paint at 3x.
  widget.reset();
  // A 300 x 300 window has the lens's size.
  HeadlessTwin reference(file("a.tg4"), QSize(300, 300));
  const double zoom = view.zoom * 3;
  // The origin puts the pointer's page point at the window's centre: at view zoom 0.5 the lens
  // zoom is 1.5, and 150 / 1.5 = 100 page pixels lie left of it.
  const ViewerViewState state{zoom, std::trunc(view.originX) + at.x() / view.zoom - 150 / zoom,
                              std::trunc(view.originY) + at.y() / view.zoom - 150 / zoom, 0, 0};
  ASSERT_EQ(viewerOf(reference.host->dispatch())->SetViewState(&state), S_OK);
  UpdateWindow(reference.window);
  size_t differing = 0;
  // The 2-pixel highlight frame, drawn one pixel in, covers the border; a 4-pixel margin stays
  // clear of it.
  for (int y = 4; y < 296; ++y)  // inside the lens's frame
    for (int x = 4; x < 296; ++x) differing += (lensPicture.pixel(x, y) & 0xFFFFFF) != reference.backend().pixel(x, y);
  EXPECT_EQ(differing, 0u);
}

TEST_F(WidgetTest, KeepingTheViewAcrossDocumentsOfOnePageSize) {
  open();
  widget->setKeepViewOnSameSize(true);
  widget->setAction(QuorlinWidget::rZoom11);
  settle();
  QTest::keyClick(client(), Qt::Key_PageDown);
  settle();
  const ViewerViewState kept = widgetView();
  // PageDown moved the view, so a kept origin differs from a fresh document's 0.
  ASSERT_GT(kept.originY, 0);
  view("b.tg4");  // the same size
  settle();
  // b.tg4 shares the page size, so zoom and origin come back exactly.
  EXPECT_EQ(widgetView().zoom, kept.zoom);
  EXPECT_EQ(widgetView().originY, kept.originY);
  view("c.tg4");  // another size: the document's first zoom
  settle();
  // c.tg4 is 2500 wide, so nothing is restored and its first zoom is below the 1:1 zoom kept.
  EXPECT_LT(widgetView().zoom, kept.zoom);
  EXPECT_EQ(widgetView().originY, 0);
}

TEST_F(WidgetTest, NothingIsLeftAliveAfterTheWidget) {
  const size_t before = QuorlinLiveHandles();
  open();
  widget->setMagnifier(true);
  // The magnifier and the loaded document hold runtime handles while the widget lives.
  EXPECT_GT(QuorlinLiveHandles(), before);
  widget.reset();
  // settle lets queued work finish before the count.
  settle();
  // Each handle taken since the first count is given back.
  EXPECT_EQ(QuorlinLiveHandles(), before);
}

}  // namespace
}  // namespace quorlin::qt::testing
