// Times CVF32TG4's GetFile (decoding and joining every tile into one run
// image), as it runs and held to the calling thread, against libtiff decoding
// the same tiles (TIFFReadEncodedTile over every tile of a tiled Group 4
// TIFF) on one generated drawing, and prints the ratios. Usage: bench_g4 [WIDTH HEIGHT] [benchmark options].
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/platform/module_folder.h"
#include "quorlin/platform/unique_handles.h"

namespace {

using namespace quorlin;
using namespace quorlin::g4fixture;

// Both encodings of one drawing, plus the loaded plug-in and its two entry points. prepare fills
// everything, and the benchmarks only read it through a pointer, so it has to live until
// RunSpecifiedBenchmarks returns.
struct Inputs {
  std::string edmics;
  std::string tiff;
  UniqueModule plugin;
  GetFileInfoProc info = nullptr;
  GetFileProc file = nullptr;
};

// build/lib, where the runtime and the plug-ins are.
std::string moduleDir() {
  // The folder is found from the address of GlobalAlloc, so it is the folder of the module that
  // supplies GlobalAlloc; when it can't be found, the current directory is used.
  return platform::moduleFolderOf(reinterpret_cast<const void*>(&GlobalAlloc)).value_or(".");
}

// A failed open or a short write leaves the stream failed and throws; main turns that into exit
// status 1.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Both files come from the same generated drawing. The TIFF is cut into EDMICS_TILE_SIZE tiles, so
// libtiff decodes the same tile grid as the plug-in. Throws when the plug-in can't be loaded.
void prepare(Inputs& inputs, const std::string& folder, int32_t width, int32_t height) {
  const Bilevel drawing = makeDrawing(width, height, 2024);
  inputs.edmics = folder + "/drawing.tg4";
  inputs.tiff = folder + "/drawing.tif";
  writeBytes(inputs.edmics, edmicsFile(width, height, edmicsEntries(drawing, {})));
  writeTiledTiff(drawing, EDMICS_TILE_SIZE, FillOrder::MostSignificantFirst, inputs.tiff);
  inputs.plugin = UniqueModule(LoadLibraryA((moduleDir() + "/CVF32TG4.so").c_str()));
  if (!inputs.plugin) throw std::runtime_error("cannot load CVF32TG4.so from " + moduleDir());
  // The entry points are looked up by ordinal: 2 gives the file-info call and 3 gives GetFile.
  inputs.info = reinterpret_cast<GetFileInfoProc>(
      GetProcAddress(inputs.plugin.get(), MAKEINTRESOURCEA(2)));
  inputs.file =
      reinterpret_cast<GetFileProc>(GetProcAddress(inputs.plugin.get(), MAKEINTRESOURCEA(3)));
  std::printf("drawing %d x %d: EDMICS %ju bytes, TIFF %ju bytes\n", width, height,
              static_cast<uintmax_t>(std::filesystem::file_size(inputs.edmics)),
              static_cast<uintmax_t>(std::filesystem::file_size(inputs.tiff)));
}

// Each iteration makes a fresh request and calls info before file on it; because of ||, file is
// not called when info already failed. What GetFile hands back is freed inside the loop: the run
// image named by the first page-table entry, then the table itself. That keeps memory flat across
// iterations and puts the freeing inside the time.
void getFile(benchmark::State& state, const Inputs* inputs) {
  for (auto _ : state) {
    FileRequest request{};
    copyText(request.fileName, inputs->edmics.c_str());
    if (inputs->info(&request) != 1 || inputs->file(&request, 0) != 1) {
      state.SkipWithError("GetFile failed");
      return;
    }
    // The image handle is read through a lock on the table, and the table is unlocked before
    // GlobalFree releases it.
    GlobalLockGuard table(request.pageTable);
    const HGLOBAL image = reinterpret_cast<const PageEntry*>(table.data())->image;
    table.unlock();
    freeRunImage(image);
    GlobalFree(request.pageTable);
  }
}

// The same with the plug-in decoding on the calling thread alone.
void getFileOneThread(benchmark::State& state, const Inputs* inputs) {
  // Set on every call, because repetitions may be interleaved with the other benchmarks. It is
  // removed afterwards so that those benchmarks decode with the default threading.
  setenv("QUORLIN_TILE_THREADS", "1", 1);
  getFile(state, inputs);
  unsetenv("QUORLIN_TILE_THREADS");
}

// The TIFF is opened inside the timed loop, so libtiff's time includes opening and reading the
// header, as getFile's does. Every tile decodes into one reused buffer of TIFFTileSize bytes.
void libtiffTiles(benchmark::State& state, const Inputs* inputs) {
  for (auto _ : state) {
    TIFF* tiff = TIFFOpen(inputs->tiff.c_str(), "r");
    if (!tiff) {
      state.SkipWithError("libtiff cannot open the drawing");
      return;
    }
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff)));
    for (uint32_t t = 0; t < TIFFNumberOfTiles(tiff); ++t)
      if (TIFFReadEncodedTile(tiff, t, tile.data(), tmsize_t(tile.size())) < 0)
        state.SkipWithError("libtiff cannot decode a tile");
    benchmark::DoNotOptimize(tile.data());
    TIFFClose(tiff);
  }
}

// Keeps each benchmark's best repetition (mean real time per iteration) for
// the closing ratio: on a shared machine the best is the least disturbed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints as usual first. It then records real time per iteration for iteration runs only, which
  // leaves out aggregates such as mean or median, and keeps the minimum per benchmark. For
  // example, repetitions of 0.40 s over 4 iterations and 0.36 s over 4 give 0.10 and then 0.09, so
  // 0.09 is kept.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Runs with zero iterations are passed over, which avoids a division by zero.
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double perIteration = run.real_accumulated_time / run.iterations;
      // Every repetition has the same function_name, so they all share one entry.
      auto [at, added] = seconds.try_emplace(run.run_name.function_name, perIteration);
      if (!added) at->second = std::min(at->second, perIteration);
    }
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  int32_t width = 16384, height = 12288;
  // The size is taken only when both numbers are positive. Afterwards argv is moved past them,
  // with the program name in the new argv[0]: "bench_g4 800 600 --benchmark_filter=x" becomes
  // "bench_g4 --benchmark_filter=x".
  if (argc >= 3 && std::atoi(argv[1]) > 0 && std::atoi(argv[2]) > 0) {
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
  // A null handler silences libtiff's warnings.
  TIFFSetWarningHandler(nullptr);
  // The folder is named per process, and it is removed at the end whether or not an exception was
  // thrown.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("bench-g4-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  int status = 0;
  try {
    Inputs inputs;
    prepare(inputs, folder.string(), width, height);
    benchmark::RegisterBenchmark("CVF32TG4_GetFile", getFile, &inputs)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("CVF32TG4_GetFile_one_thread", getFileOneThread, &inputs)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("libtiff_ReadEncodedTile", libtiffTiles, &inputs)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    // Five repetitions of each, interleaved, unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    // These strings must outlive Initialize, because args holds pointers into them.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleaving.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a benchmark that didn't record, and the > 0 test below then drops
    // that ratio.
    const double peer = reporter.seconds["libtiff_ReadEncodedTile"];
    for (const auto& [name, label] : {std::pair{"CVF32TG4_GetFile", "GetFile"},
                                      std::pair{"CVF32TG4_GetFile_one_thread", "GetFile, one thread"}}) {
      const double ours = reporter.seconds[name];
      if (ours > 0 && peer > 0)
        std::printf("%s / libtiff = %.2f (best repetitions: %.1f ms / %.1f ms)\n", label,
                    ours / peer, ours * 1e3, peer * 1e3);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_g4: %s\n", error.what());
    status = 1;
  }
  std::filesystem::remove_all(folder);
  return status;
}
