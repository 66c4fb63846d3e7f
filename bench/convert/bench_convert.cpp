// bench_convert [WIDTH HEIGHT [DIR]]: `quorlin convert` of a large drawing to PBM,
// end to end, against a small libtiff program decoding the same Group 4
// tiles from a tiled TIFF and writing the same PBM, and against `vips copy`
// to PBM. Each side runs as its own process in this one run, timed and
// measured for peak memory; the ratios are printed. Also `quorlin info` on
// the same file, which reads the header alone. Given DIR, the files are
// made there and kept, the dense drawing as dense.tg4 and .tif, for profiling.

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "drawing_files.h"
#include "quorlin/platform/module_folder.h"

namespace {

using namespace quorlin;

using Run = bench::ChildRun;

// build/bin, where this program, its peer and quorlin are.
std::string binDir() {
  return platform::moduleFolderOf(reinterpret_cast<const void*>(&binDir)).value_or(".");
}

// Whether two files hold the same bytes, read a piece at a time so that this
// process stays small.
bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  std::vector<char> x(1 << 16), y(1 << 16);
  while (left && right) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) return false;
  }
  return !left && !right;
}

void print(const char* who, const Run& run) {
  if (run.ok) std::printf("  %-26s %.3f s (%.3f s of processor), %ld KiB peak\n", who, run.seconds, run.cpuSeconds, run.peakKiB);
  else std::printf("  %-26s failed or is missing\n", who);
}

// A program run by the benchmark and the file it writes.
struct Side {
  std::vector<std::string> argv;
  std::string output;  // empty: it writes none
};

// Each side's best of several rounds; the sides take turns within a round,
// so that other work on the machine weighs on them alike. With `fresh`, each
// side's output is removed before it runs, so every run writes a new file;
// otherwise each run replaces the last one's, which file systems make dearer
// (ext4 starts writing the new file's data out when it replaces an old one).
std::vector<Run> bestOfRounds(const std::vector<Side>& sides, int rounds, bool fresh) {
  std::vector<Run> best(sides.size());
  for (int round = 0; round < rounds; ++round)
    for (size_t s = 0; s < sides.size(); ++s) {
      if (round > 0 && !best[s].ok) continue;
      if (fresh && !sides[s].output.empty()) std::filesystem::remove(sides[s].output);
      const Run run = bench::runChild(sides[s].argv, bench::ChildOutput::Discarded);
      if (round == 0 || (run.ok && run.seconds < best[s].seconds)) best[s] = run;
    }
  return best;
}

void compare(const std::string& dir) {
  const std::vector<Side> sides = {
      {{binDir() + "/quorlin", "convert", dir + "/drawing.tg4", "-o", dir + "/ours.pbm", "--quiet"}, dir + "/ours.pbm"},
      {{binDir() + "/bench_convert_libtiff", dir + "/drawing.tif", dir + "/libtiff.pbm"}, dir + "/libtiff.pbm"},
      {{"vips", "copy", dir + "/drawing.tif", dir + "/vips.pbm"}, dir + "/vips.pbm"},
      {{binDir() + "/quorlin", "info", dir + "/drawing.tg4", "--quiet"}, ""}};
  const std::vector<Run> runs = bestOfRounds(sides, 9, true);
  const Run& ours = runs[0];
  const Run& libtiff = runs[1];
  const Run& vips = runs[2];
  const Run& info = runs[3];
  print("quorlin convert to PBM", ours);
  print("libtiff program to PBM", libtiff);
  print("vips copy to PBM", vips);
  print("quorlin info", info);
  if (ours.ok && libtiff.ok) {
    std::printf("  the PBMs of quorlin and libtiff are %s\n",
                sameBytes(dir + "/ours.pbm", dir + "/libtiff.pbm") ? "the same" : "DIFFERENT");
    std::printf("  time ratio against libtiff %.3f (goal <= 0.6), processor time ratio %.3f, peak memory ratio %.3f\n",
                ours.seconds / libtiff.seconds, ours.cpuSeconds / libtiff.cpuSeconds,
                static_cast<double>(ours.peakKiB) / libtiff.peakKiB);
  }
  if (ours.ok && vips.ok)
    std::printf("  time ratio against vips copy %.3f, peak memory ratio %.3f\n", ours.seconds / vips.seconds,
                static_cast<double>(ours.peakKiB) / vips.peakKiB);
  // quorlin replaces an output through a new file and a rename, the libtiff
  // program by truncating it in place.
  const std::vector<Run> again = bestOfRounds({sides[0], sides[1]}, 9, false);
  if (again[0].ok && again[1].ok)
    std::printf("  replacing an existing output: %.3f s against %.3f s, time ratio %.3f\n", again[0].seconds,
                again[1].seconds, again[0].seconds / again[1].seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t width = argc > 2 ? std::atoi(argv[1]) : 16000;
  const int32_t height = argc > 2 ? std::atoi(argv[2]) : 12000;
  char folder[] = "/tmp/quorlin-bench-convert-XXXXXX";
  const bool keep = argc > 3;
  if (!keep && !mkdtemp(folder)) return 1;
  const std::string dir = keep ? argv[3] : folder;
  for (const bench::Drawing& drawing : {bench::TYPICAL_SHEET, bench::DENSE_SHEET}) {
    std::printf("a %d x %d drawing, %s\n", width, height, drawing.name);
    std::printf("  Group 4 compression %.1f:1\n", bench::makeDrawingFiles(dir, width, height, drawing));
    compare(dir);
    if (keep)
      for (const char* ext : {".tg4", ".tif"})
        std::filesystem::rename(dir + "/drawing" + ext,
                                dir + (drawing.longestStroke ? "/typical" : "/dense") + ext);
  }
  if (!keep) std::system(("rm -rf " + dir).c_str());
  return 0;
}
