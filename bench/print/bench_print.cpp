// bench_print [WIDTH HEIGHT]: printing the fit-all view of a drawing of
// typical density (32000 x 24000 by default) through the control's rPrint
// to a 600 dpi Letter PDF, against rendering the same view at the same pixel
// size (a headless window as large as the printable area) through rRefresh.
// Each side runs in a process of its own that opens the drawing first; the
// action is timed (best of three) and the process's peak memory measured.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "quorlin/control/host.h"
#include "quorlin/control/type_library.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/platform/print.h"

namespace {

using namespace quorlin;
using Clock = std::chrono::steady_clock;
using com::Variant;

constexpr int REPETITIONS = 3;
constexpr int32_t RESOLUTION = 600;
// Letter at 600 dpi, the printable area of a PDF printer (no margins).
constexpr int32_t PRINTABLE_WIDTH = 5100;
constexpr int32_t PRINTABLE_HEIGHT = 6600;
constexpr int32_t WINDOW_WIDTH = 1280;
constexpr int32_t WINDOW_HEIGHT = 960;

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs `work` in a child process, which reports the seconds its timed part
// took; the child's peak resident memory.
Run measure(const std::function<double()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const double seconds = work();
    const bool written = write(channel[1], &seconds, sizeof seconds) == sizeof seconds;
    _exit(seconds >= 0 && written ? 0 : 1);
  }
  close(channel[1]);
  Run run;
  const bool read = ::read(channel[0], &run.seconds, sizeof run.seconds) == sizeof run.seconds;
  close(channel[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.peakKiB = usage.ru_maxrss;
  run.ok = read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

Run best(const std::function<double()>& work) {
  Run best;
  for (int i = 0; i < REPETITIONS; ++i) {
    const Run run = measure(work);
    if (!run.ok) return run;
    if (i == 0 || run.seconds < best.seconds) best = run;
  }
  return best;
}

// A control in a headless window of the given size with `drawing` open at
// its first zoom (fit all); then `action` timed. -1 when anything fails.
double timedAction(const std::string& drawing, int32_t width, int32_t height,
                   const std::function<void(control::HostedControl&)>& prepare, int16_t action) {
  control::HostOptions options;
  options.ambientBackColor = 0xFFFFFF;
  options.ambientForeColor = 0;
  auto hosted = control::HostedControl::create(options);
  if (!hosted) return -1;
  control::HostedControl& host = **hosted;
  if (!host.showInWindow(width, height)) return -1;
  host.put("FileName", Variant(drawing));
  host.put("Action", Variant(control::rView));
  UpdateWindow(host.window());
  if (host.events().empty() || host.events().back().arguments.at(0).toInt() != 0) return -1;
  prepare(host);
  const auto start = Clock::now();
  host.put("Action", Variant(action));
  UpdateWindow(host.window());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t width = argc > 2 ? std::atoi(argv[1]) : 32000;
  const int32_t height = argc > 2 ? std::atoi(argv[2]) : 24000;
  char folder[] = "/tmp/quorlin-bench-print-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  std::printf("making a %d x %d drawing of typical density (strokes up to 2000 pixels)...\n", width, height);
  {
    const g4fixture::Bilevel picture = g4fixture::makeDrawing(width, height, 1, 2000);
    const auto bytes = g4fixture::edmicsFile(width, height, g4fixture::edmicsEntries(picture, {}));
    FILE* out = std::fopen((dir + "/drawing.tg4").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  const std::string drawing = dir + "/drawing.tg4";
  const std::string pdf = dir + "/drawing.pdf";

  const Run printed = best([&] {
    return timedAction(drawing, WINDOW_WIDTH, WINDOW_HEIGHT, [&](control::HostedControl& host) {
      platform::PrinterChoice letter;
      letter.kind = platform::PrinterKind::PdfFile;
      letter.output = pdf;
      letter.paper = platform::PaperSize::named("letter");
      letter.resolution = RESOLUTION;
      platform::headlessPrintDialog()->answerOk(letter);
      host.put("UsePrinterDialogBox", Variant(true));
    }, control::rPrint);
  });
  const Run rendered = best([&] {
    return timedAction(drawing, PRINTABLE_WIDTH, PRINTABLE_HEIGHT, [](control::HostedControl&) {}, control::rRefresh);
  });
  std::error_code error;
  const auto pdfBytes = std::filesystem::file_size(pdf, error);
  if (!printed.ok || !rendered.ok || error) {
    std::printf("a run failed (print %s, render %s)\n", printed.ok ? "ok" : "failed", rendered.ok ? "ok" : "failed");
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::printf("fit-all view at %d x %d printer pixels (Letter, %d dpi):\n", PRINTABLE_WIDTH, PRINTABLE_HEIGHT, RESOLUTION);
  std::printf("  print to PDF: %.3f s, %ld KiB peak; render headless: %.3f s, %ld KiB peak\n", printed.seconds,
              printed.peakKiB, rendered.seconds, rendered.peakKiB);
  std::printf("  time ratio %.3f (goal <= 1.5), peak memory ratio %.3f (goal <= 1.2), PDF %.2f MB (goal < 4)\n",
              printed.seconds / rendered.seconds, static_cast<double>(printed.peakKiB) / rendered.peakKiB,
              static_cast<double>(pdfBytes) / (1024.0 * 1024.0));
  std::filesystem::remove_all(dir);
  return 0;
}
