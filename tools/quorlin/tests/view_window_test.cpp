// `quorlin view` on a real X server (the test runs under xvfb-run): a person's
// zoom-window drag, made with real X input through xdotool, shows in the
// window exactly the picture the control draws headless for the same drag.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/testing/temp_dir.h"

namespace {

using namespace quorlin;
using com::Variant;
using Clock = std::chrono::steady_clock;

// These match the `--size 400x300` that `startViewer` passes to the viewer, so the headless
// reference and the real window have the same client size.
constexpr int WIDTH = 400;
constexpr int HEIGHT = 300;
// The part of the client area that the scroll bars never cover.
constexpr int COMPARED_WIDTH = 360;
// The comparison leaves out the right and bottom 40 pixels of the 400x300 client area.
constexpr int COMPARED_HEIGHT = 260;
// This bounds every wait on the X server, the same 20 seconds as the `timeout 20` around the
// window search.
constexpr auto PATIENCE = std::chrono::seconds(20);

// Runs a shell command through `popen` and returns its standard output. The exit status is
// discarded, and the result is empty if the pipe cannot be opened.
std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  return text;
}

// The control's picture in a headless window after `drag` (empty: none).
QImage headlessView(const std::string& file, const std::vector<std::pair<int, int>>& drag) {
  // A white back colour and black fore colour match what the viewer sets on its widget, so both
  // pictures start from the same colours.
  control::HostOptions options;
  options.ambientBackColor = 0x00FFFFFF;
  options.ambientForeColor = 0;
  auto hosted = control::HostedControl::create(options);
  if (!hosted) return {};
  control::HostedControl& host = **hosted;
  const HWND window = host.showInWindow(WIDTH, HEIGHT);
  host.put("RasterScale", Variant(control::RASTER_SCALE_TO_GRAY));
  host.put("FileName", Variant(file));
  // The first view is painted before zoom-window mode is entered, the same order the viewer
  // follows: view, then `rZoomWindow`.
  host.put("Action", Variant(control::rView));
  UpdateWindow(window);
  host.put("Action", Variant(control::rZoomWindow));
  // The first point is the button press, the last is the release, and the others are moves. The
  // test's four points give a press at (60,50), moves to (140,110) and (220,170), and a release at
  // (220,170). An empty drag sends nothing.
  for (size_t i = 0; i < drag.size(); ++i) {
    // Moves and the press carry `MK_LBUTTON`; the release carries 0, since the button is up by
    // then.
    const UINT message = i == 0 ? WM_LBUTTONDOWN : i + 1 == drag.size() ? WM_LBUTTONUP : WM_MOUSEMOVE;
    SendMessageA(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(drag[i].first, drag[i].second));
  }
  UpdateWindow(window);
  // `dynamic_cast` to a reference throws `std::bad_cast` if the window is not headless.
  auto& surface = dynamic_cast<platform::HeadlessWindow&>(*platform::findWindow(window));
  QImage picture(WIDTH, HEIGHT, QImage::Format_RGB32);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) picture.setPixel(x, y, 0xFF000000u | surface.pixel(x, y));
  return picture;
}

// Pixels of the window's top left that differ from the reference's.
size_t differences(const QImage& shot, const QImage& reference) {
  // A missing or failed screenshot loads as a null image of width 0. It returns `SIZE_MAX`, so it
  // never counts as a match.
  if (shot.width() < COMPARED_WIDTH || shot.height() < COMPARED_HEIGHT) return SIZE_MAX;
  size_t differing = 0;
  for (int y = 0; y < COMPARED_HEIGHT; ++y)
    for (int x = 0; x < COMPARED_WIDTH; ++x)
      differing += (shot.pixel(x, y) & 0xFFFFFF) != (reference.pixel(x, y) & 0xFFFFFF);
  return differing;
}

// `viewer_` holds the pid of the forked `quorlin view`. A value of 0 means none was started, or it
// was already reaped.
class ViewWindow : public ::testing::Test {
 protected:
  // Kills and reaps a viewer still running, for example after a failed check, so no window process
  // outlives the test.
  void TearDown() override {
    if (viewer_ > 0) {
      kill(viewer_, SIGKILL);
      waitpid(viewer_, nullptr, 0);
    }
  }
  void startViewer(const std::string& file) {
    // The child sets its environment and replaces itself with quorlin. The parent keeps the pid.
    viewer_ = fork();
    if (viewer_ == 0) {
      // LeakSanitizer's exit-time tracer can crash while Qt's X threads wind
      // down; the window's leaks are checked by the in-process Qt tests.
      ::setenv("ASAN_OPTIONS", "halt_on_error=1:abort_on_error=1:detect_leaks=0", 1);
      const std::string program = std::string(QUORLIN_BINARY_DIR) + "/bin/quorlin";
      execl(program.c_str(), program.c_str(), "view", file.c_str(), "--size", "400x300", "--raster-scale",
            "scale-to-gray", static_cast<char*>(nullptr));
      // This is reached only if `execl` fails. `_exit` leaves without running the test process's
      // exit handlers in the child.
      _exit(127);
    }
  }
  // The window's picture once it shows `reference` (within the patience).
  size_t waitForPicture(const std::string& window, const QImage& reference) {
    // A screenshot is taken every 200 ms until it matches exactly or the patience runs out. The
    // last difference count is returned, so a failure shows how far the window was from the
    // reference.
    size_t differing = SIZE_MAX;
    const auto deadline = Clock::now() + PATIENCE;
    while (Clock::now() < deadline) {
      const std::string shot = dir_.file("shot.png");
      output("import -window " + window + " png:" + shot);
      differing = differences(QImage(QString::fromStdString(shot)), reference);
      if (differing == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return differing;
  }
  // Polls without blocking every 100 ms. It returns the exit code, -1 if the process died by a
  // signal, or -2 if it still runs at the deadline. In that last case `viewer_` stays set, so
  // `TearDown` kills it.
  int waitForExit() {
    const auto deadline = Clock::now() + PATIENCE;
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(viewer_, &status, WNOHANG) == viewer_) {
        // Cleared so `TearDown` does not signal a pid that has already been reaped.
        viewer_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -2;
  }

  quorlin::testing::TempDir dir_;
  pid_t viewer_ = 0;
};

TEST_F(ViewWindow, AZoomWindowDraggedWithRealInputShowsTheHeadlessView) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const std::string file = dir_.file("sheet.tg4");
  const g4fixture::Bilevel picture = g4fixture::makeDrawing(3000, 2200, 5, 400);
  quorlin::testing::writeFileBytes(file, g4fixture::edmicsFile(3000, 2200, g4fixture::edmicsEntries(picture, {})));
  // The last point repeats the one before, so the release lands where the final move did.
  const std::vector<std::pair<int, int>> drag = {{60, 50}, {140, 110}, {220, 170}, {220, 170}};
  const QImage opened = headlessView(file, {});
  const QImage zoomed = headlessView(file, drag);
  ASSERT_FALSE(opened.isNull());
  // The drag must change the picture; otherwise the later check after the drag would pass even if
  // the drag did nothing.
  ASSERT_NE(differences(zoomed, opened), 0u);

  startViewer(file);
  // `--sync` waits for a visible window with that name, `timeout` bounds the wait, and `head -1`
  // keeps the first window id.
  std::string window = output("timeout 20 xdotool search --sync --onlyvisible --name 'sheet.tg4' | head -1");
  while (!window.empty() && window.back() == '\n') window.pop_back();
  ASSERT_FALSE(window.empty()) << "no window appeared";
  EXPECT_EQ(waitForPicture(window, opened), 0u) << "the first view";
  // The viewer's title carries the page and page count, e.g. "page 1 of 1" for this one-page file.
  EXPECT_NE(output("xdotool getwindowname " + window).find("page 1 of 1"), std::string::npos);

  const auto at = [&](std::pair<int, int> p) {
    return " mousemove --window " + window + " " + std::to_string(p.first) + " " + std::to_string(p.second);
  };
  // One xdotool run presses at `drag[0]`, moves through `drag[1]` and `drag[2]`, and releases
  // there. These are the same points the headless reference received.
  output("xdotool" + at(drag[0]) + " mousedown 1" + at(drag[1]) + at(drag[2]) + " mouseup 1");
  EXPECT_EQ(waitForPicture(window, zoomed), 0u) << "the view after the drag";

  // The window is focused first so the Ctrl+Q keystroke reaches the viewer. The viewer closes on
  // `QKeySequence::Quit`.
  output("xdotool windowfocus --sync " + window + " key ctrl+q");
  EXPECT_EQ(waitForExit(), 0) << "closing the window ends quorlin view";
}

// Four bytes of junk are not a file any filter reads. Stderr is merged into the output, and `echo`
// appends the exit status.
TEST_F(ViewWindow, AFileNoFilterReadsIsRefusedWithTheFiltersReasons) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const std::string file = dir_.file("short.tg4");
  quorlin::testing::writeFileBytes(file, {'j', 'u', 'n', 'k'});
  const std::string printed = output(std::string(QUORLIN_BINARY_DIR) + "/bin/quorlin view " + file + " 2>&1; echo status $?");
  // The refusal names every filter's own reason, not just a general failure.
  EXPECT_NE(printed.find("no filter reads this file (not an Intergraph file"), std::string::npos) << printed;
  EXPECT_NE(printed.find("not an EDMICS file: it is shorter than a header"), std::string::npos) << printed;
  EXPECT_NE(printed.find("status 1"), std::string::npos) << printed;
}

}  // namespace
