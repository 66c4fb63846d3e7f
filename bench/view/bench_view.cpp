// bench_view [WIDTH HEIGHT]: a QuorlinWidget of a 1280 x 1024 client area on
// Qt's offscreen platform, showing the typical drawing of bench_render
// (32000 x 24000, strokes up to 2000 pixels), against the control in a
// headless window of the same client size, in the same run: the time to the
// first paint after rView, to a zoom-in repaint and to a scroll-step
// repaint. Each is printed as a ratio to the headless time (goal: the Qt
// window adds at most 10%) and to one copy of the window's pixels (the
// floor). The best of several repetitions counts; the engine serves one
// control at a time, so the two sides take turns, twice each, so that a
// busy machine slows both alike.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/qt/control_window.h"
#include "quorlin/widget/quorlin_widget.h"

namespace {

using namespace quorlin;
using com::Variant;
using Clock = std::chrono::steady_clock;

constexpr QSize CLIENT_AREA(1280, 1024);
constexpr int OPEN_REPETITIONS = 3;
constexpr int REPAINT_REPETITIONS = 8;
constexpr int ROUNDS = 2;

struct Timings {
  double firstPaint = 1e30;
  double zoomIn = 1e30;
  double scrollStep = 1e30;
  void keepBest(const Timings& other) {
    firstPaint = std::min(firstPaint, other.firstPaint);
    zoomIn = std::min(zoomIn, other.zoomIn);
    scrollStep = std::min(scrollStep, other.scrollStep);
  }
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts `work`, then waits for the ViewComplete it causes and for Qt to
// show the frame after it; the seconds that took.
double timedFrame(QuorlinWidget& widget, const std::function<void()>& work) {
  bool completed = false;
  bool presented = false;
  const auto onComplete = QObject::connect(&widget, &QuorlinWidget::ViewComplete, [&] { completed = true; });
  const auto onPresent = QObject::connect(widget.controlWindow(), &qt::ControlWindow::surfacePresented,
                                          [&] { presented = completed; });
  const auto start = Clock::now();
  work();
  while (!presented) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double seconds = secondsSince(start);
  QObject::disconnect(onComplete);
  QObject::disconnect(onPresent);
  return seconds;
}

void settle() {
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
}

Timings measureQt(const std::string& file, QSize& steadyClient) {
  Timings best;
  QuorlinWidget widget;
  if (!widget.hasControl()) {
    std::fprintf(stderr, "bench_view: %s\n", qPrintable(widget.errorString()));
    std::exit(1);
  }
  widget.resizeClientArea(CLIENT_AREA);
  widget.show();
  settle();
  widget.setBackColor(Qt::white);
  widget.setRasterScale(QuorlinWidget::ScaletoGray);
  widget.setFileName(QString::fromStdString(file));
  for (int i = 0; i < OPEN_REPETITIONS; ++i)
    best.firstPaint = std::min(best.firstPaint, timedFrame(widget, [&] { widget.setAction(QuorlinWidget::rView); }));
  // Zoomed in once, so that the scroll bars stand and the client area keeps its size.
  timedFrame(widget, [&] { widget.setAction(QuorlinWidget::rZoomUp); });
  settle();
  steadyClient = widget.controlWindow()->surface().size();
  QScrollBar* bar = widget.controlWindow()->scrollBar(SB_VERT);
  for (int i = 0; i < REPAINT_REPETITIONS; ++i) {
    best.zoomIn = std::min(best.zoomIn, timedFrame(widget, [&] { widget.setAction(QuorlinWidget::rZoomUp); }));
    timedFrame(widget, [&] { widget.setAction(QuorlinWidget::rZoomDown); });
    best.scrollStep = std::min(
        best.scrollStep, timedFrame(widget, [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }));
  }
  return best;
}

Timings measureHeadless(const std::string& file, QSize steadyClient) {
  Timings best;
  control::HostOptions options;
  options.ambientBackColor = 0x00FFFFFF;
  options.ambientForeColor = 0;
  auto hosted = control::HostedControl::create(options);
  if (!hosted) std::exit(1);
  control::HostedControl& host = **hosted;
  HWND window = host.showInWindow(CLIENT_AREA.width(), CLIENT_AREA.height());
  const auto act = [&](int16_t action) {
    host.put("Action", Variant(action));
    UpdateWindow(window);
  };
  host.put("RasterScale", Variant(control::RASTER_SCALE_TO_GRAY));
  host.put("FileName", Variant(file));
  for (int i = 0; i < OPEN_REPETITIONS; ++i) {
    const auto start = Clock::now();
    act(control::rView);
    best.firstPaint = std::min(best.firstPaint, secondsSince(start));
  }
  act(control::rZoomUp);
  auto& surface = dynamic_cast<platform::HeadlessWindow&>(*platform::findWindow(window));
  surface.resize(steadyClient.width(), steadyClient.height());
  SendMessageA(window, WM_SIZE, 0, MAKELPARAM(steadyClient.width(), steadyClient.height()));
  UpdateWindow(window);
  for (int i = 0; i < REPAINT_REPETITIONS; ++i) {
    auto start = Clock::now();
    act(control::rZoomUp);
    best.zoomIn = std::min(best.zoomIn, secondsSince(start));
    act(control::rZoomDown);
    start = Clock::now();
    SendMessageA(window, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    UpdateWindow(window);
    best.scrollStep = std::min(best.scrollStep, secondsSince(start));
  }
  return best;
}

// One copy of the window's pixels: the least any window could add.
double pixelCopySeconds(QSize client) {
  const size_t bytes = static_cast<size_t>(client.width()) * static_cast<size_t>(client.height()) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  double best = 1e30;
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    best = std::min(best, secondsSince(start));
    from[static_cast<size_t>(i)] = to[bytes - 1 - static_cast<size_t>(i)];
  }
  return best;
}

void report(const char* what, double qt, double headless, double copy) {
  std::printf("  %-28s Qt %8.2f ms  headless %8.2f ms  ratio %.3f (goal <= 1.10)  %.1f pixel copies\n", what,
              qt * 1e3, headless * 1e3, qt / headless, qt / copy);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t width = argc > 2 ? std::atoi(argv[1]) : 32000;
  const int32_t height = argc > 2 ? std::atoi(argv[2]) : 24000;
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  char folder[] = "/tmp/quorlin-bench-view-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string file = std::string(folder) + "/drawing.tg4";
  {
    const g4fixture::Bilevel picture = g4fixture::makeDrawing(width, height, 1, 2000);
    const auto bytes = g4fixture::edmicsFile(width, height, g4fixture::edmicsEntries(picture, {}));
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  std::printf("bench_view: a %d x %d drawing in a 1280 x 1024 window, scaled to grey; best of %d and %d\n",
              width, height, ROUNDS * OPEN_REPETITIONS, ROUNDS * REPAINT_REPETITIONS);
  QSize steadyClient;
  Timings qt;
  Timings headless;
  for (int round = 0; round < ROUNDS; ++round) {
    qt.keepBest(measureQt(file, steadyClient));
    headless.keepBest(measureHeadless(file, steadyClient));
  }
  const double copy = pixelCopySeconds(steadyClient);
  std::printf("  one copy of the %d x %d window's pixels: %.3f ms\n", steadyClient.width(), steadyClient.height(),
              copy * 1e3);
  report("first paint after rView", qt.firstPaint, headless.firstPaint, copy);
  report("zoom-in repaint", qt.zoomIn, headless.zoomIn, copy);
  report("scroll-step repaint", qt.scrollStep, headless.scrollStep, copy);
  std::remove(file.c_str());
  rmdir(folder);
  return 0;
}
