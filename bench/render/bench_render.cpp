// bench_render [WIDTH HEIGHT]: opening and rendering the fit-all view
// (1280 × 1024, scaled to grey) of a large drawing with `quorlin render`,
// against vipsthumbnail making a 1280-wide thumbnail of the same picture
// stored as a tiled Group 4 TIFF, for a dense drawing and one of typical
// density. Each side runs as its own process, timed and measured for peak
// memory; then the render alone, in process, from the typical drawing's
// loaded page, in milliseconds per source megapixel.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "drawing_files.h"
#include "engine.h"
#include "quorlin/platform/module_folder.h"
#include "quorlin/platform/unique_handles.h"
#include "render/page_renderer.h"

namespace {

using namespace quorlin;
using Clock = std::chrono::steady_clock;

using Run = bench::ChildRun;

Run best(const std::vector<std::string>& argv, int times) {
  Run best;
  for (int i = 0; i < times; ++i) {
    const Run run = bench::runChild(argv);
    if (!run.ok) return run;
    if (i == 0 || run.seconds < best.seconds) best = run;
  }
  return best;
}

// build/bin, where this program and quorlin are.
std::string binDir() {
  return platform::moduleFolderOf(reinterpret_cast<const void*>(&binDir)).value_or(".");
}

int32_t WINAPIV goOn(int32_t, int32_t, int32_t) { return 1; }

// Opens and renders the fit-all view with `quorlin render`, and makes the
// thumbnail with vipsthumbnail; prints both and their ratios.
void compareWithVips(const std::string& dir) {
  const Run ours = best({binDir() + "/quorlin", "render", dir + "/drawing.tg4", "-o", dir + "/ours.png",
                         "--size", "1280x1024", "--raster-scale", "scale-to-gray"}, 3);
  const Run vips = best({"vipsthumbnail", dir + "/drawing.tif", "--size", "1280", "-o", dir + "/vips.png"}, 3);
  if (!ours.ok) std::printf("  quorlin render failed\n");
  if (!vips.ok) std::printf("  vipsthumbnail failed or is missing (bench/render/run installs it)\n");
  if (!ours.ok || !vips.ok) return;
  std::printf("  open + fit-all render: quorlin %.3f s, %ld KiB peak; vipsthumbnail %.3f s, %ld KiB peak\n",
              ours.seconds, ours.peakKiB, vips.seconds, vips.peakKiB);
  std::printf("  time ratio %.3f (goal <= 0.2), peak memory ratio %.3f (goal <= 1.0)\n",
              ours.seconds / vips.seconds, static_cast<double>(ours.peakKiB) / vips.peakKiB);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t width = argc > 2 ? std::atoi(argv[1]) : 32000;
  const int32_t height = argc > 2 ? std::atoi(argv[2]) : 24000;
  char folder[] = "/tmp/quorlin-bench-render-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  // Our peak memory is mostly the page's run image, which grows with the
  // drawing's runs; vips' peak hardly depends on the content. So both are
  // measured on two drawings: a sheet of typical density (Group 4 about 15:1,
  // strokes up to 2000 pixels), the goal's measure, and a far denser one.
  for (const bench::Drawing& drawing : {bench::DENSE_SHEET, bench::TYPICAL_SHEET}) {
    std::printf("making a %d x %d drawing, %s...\n", width, height, drawing.name);
    const double ratio = bench::makeDrawingFiles(dir, width, height, drawing);
    std::printf("  Group 4 compression %.1f:1\n", ratio);
    compareWithVips(dir);
  }

  // The render alone, from a loaded page.
  engine::startEngine(binDir() + "/../lib", 0);
  DocumentRecord record{};
  const std::string path = dir + "/drawing.tg4";
  std::snprintf(record.fileName, sizeof record.fileName, "%s", path.c_str());
  UniquePointerHandle progress(QuorlinRegisterPointer(reinterpret_cast<void*>(&goOn)));
  record.progressProc = progress.get();
  const engine::RunningEngine running;
  engine::Engine& e = *running;
  if (!e.open(-1, record) || e.load(record) != 0) {
    std::printf("the drawing did not load\n");
    return 1;
  }
  auto entry = e.pageEntry(record, 0);
  engine::render::PageView view;
  view.kind = record.kind;
  view.page = *entry;
  view.scaleX = view.scaleY = std::min(1280.0 / width, 1024.0 / height);
  view.mode = engine::render::RasterMode::ScaleToGray;
  engine::render::PixelBuffer canvas(1280, 1024, 0xFFFFFF);
  double bestMs = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    (void)engine::render::renderView(view, canvas.canvas());
    bestMs = std::min(bestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double megapixels = static_cast<double>(width) * height / 1e6;
  std::printf("render alone: %.1f ms for %.0f source megapixels = %.3f ms per megapixel\n", bestMs,
              megapixels, bestMs / megapixels);
  e.close(record);
  engine::stopEngine();
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
