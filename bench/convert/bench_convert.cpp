// bench_convert [WIDTH HEIGHT]: `quorlin convert` of a large drawing to PBM,
// end to end, against a small libtiff program decoding the same Group 4
// tiles from a tiled TIFF and writing the same PBM, and against `vips copy`
// to PBM. Each side runs as its own process in this one run, timed and
// measured for peak memory; the ratios are printed. Also `quorlin info` on
// the same file, which reads the header alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/platform/module_folder.h"

namespace {

using namespace quorlin;
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs `argv` as a child, its output thrown away; its wall time and peak resident memory.
Run measure(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

Run best(const std::vector<std::string>& argv, int times) {
  Run best;
  for (int i = 0; i < times; ++i) {
    const Run run = measure(argv);
    if (!run.ok) return run;
    if (i == 0 || run.seconds < best.seconds) best = run;
  }
  return best;
}

// build/bin, where this program, its peer and quorlin are.
std::string binDir() {
  return platform::moduleFolderOf(reinterpret_cast<const void*>(&binDir)).value_or(".");
}

std::vector<char> contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the drawing as an EDMICS file and as a tiled Group 4 TIFF of the
// same 512-pixel tiles; its Group 4 compression ratio.
double makeDrawingFiles(const std::string& dir, int32_t width, int32_t height, int32_t longestStroke) {
  const g4fixture::Bilevel picture = g4fixture::makeDrawing(width, height, 1, longestStroke);
  const auto bytes = g4fixture::edmicsFile(width, height, g4fixture::edmicsEntries(picture, {}));
  std::ofstream(dir + "/drawing.tg4", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  g4fixture::writeTiledTiff(picture, g4fixture::EDMICS_TILE_SIZE, g4fixture::FillOrder::MostSignificantFirst,
                            dir + "/drawing.tif");
  return static_cast<double>(width) * height / 8 / static_cast<double>(bytes.size());
}

void print(const char* who, const Run& run) {
  if (run.ok) std::printf("  %-26s %.3f s, %ld KiB peak\n", who, run.seconds, run.peakKiB);
  else std::printf("  %-26s failed or is missing\n", who);
}

void compare(const std::string& dir) {
  const Run ours = best({binDir() + "/quorlin", "convert", dir + "/drawing.tg4", "-o", dir + "/ours.pbm", "--quiet"}, 3);
  const Run libtiff = best({binDir() + "/bench_convert_libtiff", dir + "/drawing.tif", dir + "/libtiff.pbm"}, 3);
  const Run vips = best({"vips", "copy", dir + "/drawing.tif", dir + "/vips.pbm"}, 3);
  const Run info = best({binDir() + "/quorlin", "info", dir + "/drawing.tg4", "--quiet"}, 3);
  print("quorlin convert to PBM", ours);
  print("libtiff program to PBM", libtiff);
  print("vips copy to PBM", vips);
  print("quorlin info", info);
  if (ours.ok && libtiff.ok) {
    std::printf("  the PBMs of quorlin and libtiff are %s\n",
                contents(dir + "/ours.pbm") == contents(dir + "/libtiff.pbm") ? "the same" : "DIFFERENT");
    std::printf("  time ratio against libtiff %.3f (goal <= 0.6), peak memory ratio %.3f\n",
                ours.seconds / libtiff.seconds, static_cast<double>(ours.peakKiB) / libtiff.peakKiB);
  }
  if (ours.ok && vips.ok)
    std::printf("  time ratio against vips copy %.3f, peak memory ratio %.3f\n", ours.seconds / vips.seconds,
                static_cast<double>(ours.peakKiB) / vips.peakKiB);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t width = argc > 2 ? std::atoi(argv[1]) : 16000;
  const int32_t height = argc > 2 ? std::atoi(argv[2]) : 12000;
  char folder[] = "/tmp/quorlin-bench-convert-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  struct Drawing {
    const char* name;
    int32_t longestStroke;
  };
  for (const Drawing drawing : {Drawing{"typical sheet (strokes up to 2000 pixels)", 2000},
                                Drawing{"dense (strokes up to a quarter of the width)", 0}}) {
    std::printf("a %d x %d drawing, %s\n", width, height, drawing.name);
    std::printf("  Group 4 compression %.1f:1\n", makeDrawingFiles(dir, width, height, drawing.longestStroke));
    compare(dir);
  }
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
