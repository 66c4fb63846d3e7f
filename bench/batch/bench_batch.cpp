// bench_batch [COUNT [WIDTH HEIGHT]]: quick views (120 x 160) of COUNT
// drawings (200 of 4400 x 3400 by default) with one `quorlin quickview`
// batch on all cores, against vipsthumbnail making 120 x 160 thumbnails of
// the same pictures stored as tiled Group 4 TIFFs, run through `xargs -P`
// with as many workers, one file a process (as xargs is commonly used) and
// in chunks that spread the files evenly over the workers (vips' own
// start-up paid once a worker). Each side runs twice, taking turns, and the
// better time counts; the ratios of ours to each are printed (goal: <= 0.3
// of the one-file-a-process time).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/platform/module_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace quorlin;

constexpr int DISTINCT_DRAWINGS = 8;
constexpr int ROUNDS = 2;

// build/bin, where this program and quorlin are.
std::string binDir() {
  return platform::moduleFolderOf(reinterpret_cast<const void*>(&binDir)).value_or(".");
}

int cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Runs a shell command; its wall time, or a negative one when it failed.
double timed(const std::string& command) {
  const bench::ChildRun run = bench::runShell(command);
  return run.ok ? run.seconds : -1;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

// COUNT drawings in `dir`/tg4 (EDMICS) and `dir`/tif (tiled Group 4 TIFF),
// copies of a few distinct ones.
bool makeDrawings(const std::string& dir, int count, int32_t width, int32_t height) {
  fs::create_directories(dir + "/tg4");
  fs::create_directories(dir + "/tif");
  for (int d = 0; d < DISTINCT_DRAWINGS; ++d) {
    const g4fixture::Bilevel picture = g4fixture::makeDrawing(width, height, static_cast<uint32_t>(d + 1));
    const std::string name = "/drawing" + std::to_string(d);
    if (!writeBytes(dir + name + ".tg4", g4fixture::edmicsFile(width, height, g4fixture::edmicsEntries(picture, {}))))
      return false;
    g4fixture::writeTiledTiff(picture, 512, g4fixture::FillOrder::MostSignificantFirst, dir + name + ".tif");
  }
  for (int i = 0; i < count; ++i) {
    const std::string from = dir + "/drawing" + std::to_string(i % DISTINCT_DRAWINGS);
    const std::string name = "/d" + std::to_string(1000 + i);
    fs::copy_file(from + ".tg4", dir + "/tg4" + name + ".tg4", fs::copy_options::overwrite_existing);
    fs::copy_file(from + ".tif", dir + "/tif" + name + ".tif", fs::copy_options::overwrite_existing);
  }
  return true;
}

void clearOutputs(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(dir + "/tg4"))
    if (entry.path().extension() == ".XQV") fs::remove(entry.path());
  fs::remove_all(dir + "/thumbs");
  fs::create_directories(dir + "/thumbs");
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int32_t width = argc > 3 ? std::atoi(argv[2]) : 4400;
  const int32_t height = argc > 3 ? std::atoi(argv[3]) : 3400;
  if (count < 1 || width < 16 || height < 16) {
    std::fprintf(stderr, "usage: bench_batch [COUNT [WIDTH HEIGHT]]\n");
    return 2;
  }
  const int workers = cores();
  const std::string dir = (fs::temp_directory_path() / ("bench_batch-" + std::to_string(::getpid()))).string();
  // Made in a child, so that this process, whose children are measured, stays small.
  if (!bench::makeInChild([&] { return makeDrawings(dir, count, width, height); })) {
    std::fprintf(stderr, "bench_batch: cannot write the drawings in %s\n", dir.c_str());
    return 1;
  }
  const std::string jobs = std::to_string(workers);
  const std::string chunk = std::to_string((count + workers - 1) / workers);
  const std::string ours = binDir() + "/quorlin quickview " + dir + "/tg4 --jobs " + jobs + " --quiet >/dev/null";
  const std::string vips = "cd " + dir + "/tif && ls *.tif | xargs -P " + jobs +
                           " -n 1 vipsthumbnail --size 120x160 -o " + dir + "/thumbs/%s.png";
  const std::string vipsChunks = "cd " + dir + "/tif && ls *.tif | xargs -P " + jobs + " -n " + chunk +
                                 " vipsthumbnail --size 120x160 -o " + dir + "/thumbs/%s.png";
  double best[3] = {1e30, 1e30, 1e30};
  for (int round = 0; round < ROUNDS; ++round) {
    const std::string* commands[3] = {&ours, &vips, &vipsChunks};
    for (int side = 0; side < 3; ++side) {
      clearOutputs(dir);
      const double seconds = timed(*commands[side]);
      if (seconds < 0) {
        std::fprintf(stderr, "bench_batch: failed: %s\n", commands[side]->c_str());
        fs::remove_all(dir);
        return 1;
      }
      best[side] = std::min(best[side], seconds);
    }
  }
  fs::remove_all(dir);
  std::printf("quick views of %d drawings of %d x %d on %d workers\n", count, width, height, workers);
  std::printf("  quorlin quickview batch:              %.3f s (%.1f ms a file)\n", best[0], best[0] * 1000 / count);
  std::printf("  xargs -P %d -n 1 vipsthumbnail:        %.3f s\n", workers, best[1]);
  std::printf("  xargs -P %d -n %s vipsthumbnail:       %.3f s\n", workers, chunk.c_str(), best[2]);
  std::printf("  ratio to one file a process: %.3f (goal <= 0.3); to chunks: %.3f\n", best[0] / best[1],
              best[0] / best[2]);
  return 0;
}
