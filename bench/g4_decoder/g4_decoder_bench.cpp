// Decodes every 512 × 512 tile of a 16384 × 12288 drawing, coded as a tiled
// Group 4 TIFF by libtiff: with DecodeG4Tile from the file (run images built
// and freed), with the line form alone, and with libtiff's
// TIFFReadEncodedTile. Prints our time over libtiff's.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "quorlin/filters/g4_tile_decoder.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/unique_handles.h"

namespace {

using namespace quorlin;

// The page holds 32 × 24 = 768 tiles of 512 × 512.
constexpr uint32_t PAGE_WIDTH = 16384;
constexpr uint32_t PAGE_HEIGHT = 12288;
constexpr uint32_t TILE = 512;

// A packed bilevel page, most significant bit leftmost, 1 black.
class Page {
 public:
  // 2048 bytes per row × 12288 rows = 25,165,824 bytes, all zero, which is white.
  Page() : bits_(size_t(PAGE_WIDTH / 8) * PAGE_HEIGHT) {}
  // Fills the half-open rectangle [x0, x1) × [y0, y1) after clipping it to the page, so shapes
  // that run off an edge are cut, and an empty rectangle does nothing. Pixel x is in byte x / 8
  // under mask 0x80 >> (x % 8); for example, x = 13 is byte 1, mask 0x04.
  void fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, PAGE_WIDTH), y1 = std::min<int64_t>(y1, PAGE_HEIGHT);
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) bits_[size_t(y) * (PAGE_WIDTH / 8) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  }
  // The caller keeps y below PAGE_HEIGHT.
  const uint8_t* row(uint32_t y) const { return &bits_[size_t(y) * (PAGE_WIDTH / 8)]; }

 private:
  std::vector<uint8_t> bits_;
};

// Frames, a grid of construction lines, circles, slanted lines and rows of lettering.
Page drawing() {
  Page page;
  // A fixed seed draws the same page on every run.
  std::mt19937 random(11);
  auto below = [&](uint32_t limit) { return int64_t(random() % limit); };
  page.fill(0, 0, PAGE_WIDTH, 8), page.fill(0, PAGE_HEIGHT - 8, PAGE_WIDTH, PAGE_HEIGHT);
  page.fill(0, 0, 8, PAGE_HEIGHT), page.fill(PAGE_WIDTH - 8, 0, PAGE_WIDTH, PAGE_HEIGHT);
  // The 2500 strokes alternate: odd k gives horizontal and even k gives vertical. Each is 1 to 4
  // pixels thick and 50 to 3049 pixels long.
  for (int k = 0; k < 2500; ++k) {
    const int64_t x = below(PAGE_WIDTH), y = below(PAGE_HEIGHT), thick = 1 + below(4), length = 50 + below(3000);
    if (k % 2) page.fill(x, y, x + length, y + thick);
    else page.fill(x, y, x + thick, y + length);
  }
  for (int k = 0; k < 400; ++k) {
    const double cx = double(below(PAGE_WIDTH)), cy = double(below(PAGE_HEIGHT)), r = 10 + double(below(600));
    // A step of 0.4 / r places consecutive 3 × 3 dots about 0.4 pixels apart along the circle, up
    // to about 2π. With r = 10 the step is 0.04, about 157 dots.
    for (double t = 0; t < 6.2832; t += 0.4 / r)
      page.fill(int64_t(cx + r * std::cos(t)), int64_t(cy + r * std::sin(t)),
                int64_t(cx + r * std::cos(t)) + 3, int64_t(cy + r * std::sin(t)) + 3);
  }
  for (int k = 0; k < 600; ++k) {
    const int64_t x = below(PAGE_WIDTH), y = below(PAGE_HEIGHT), dx = below(2000) - 1000, length = 200 + below(1500);
    // Row s is shifted by s * dx / length with integer division, so the line drifts by up to dx in
    // [-1000, 999] over its length.
    for (int64_t s = 0; s < length; ++s) page.fill(x + s * dx / length, y + s, x + s * dx / length + 2, y + s + 1);
  }
  for (int k = 0; k < 1500; ++k) {  // a line of text: glyphs of 12 × 18 pixels
    const int64_t x = below(PAGE_WIDTH), y = below(PAGE_HEIGHT), glyphs = 5 + below(40);
    for (int64_t g = 0; g < glyphs; ++g)
      for (int stroke = 0; stroke < 4; ++stroke) {
        // Glyph cells are 14 pixels apart. Each glyph gets four random strokes, each either
        // vertical or horizontal.
        const int64_t gx = x + g * 14, sx = below(10), sy = below(14);
        if (random() % 2) page.fill(gx + sx, y + sy, gx + sx + 2, y + sy + 4 + below(10));
        else page.fill(gx + sx, y + sy, gx + sx + 3 + below(8), y + sy + 2);
      }
  }
  return page;
}

struct TiledFile {
  std::string path;
  std::vector<uint64_t> offsets;
  uint32_t tiles = 0;
};

// Each 512 × 512 region is copied row by row into a packed tile of 64 bytes per row and compressed
// by libtiff as Group 4. MINISWHITE makes a 1 bit black, as in Page.
TiledFile writeTiledFile(const Page& page) {
  TiledFile file;
  file.path = "/tmp/quorlin_g4_bench_" + std::to_string(getpid()) + ".tif";
  TIFF* out = TIFFOpen(file.path.c_str(), "w");
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, PAGE_WIDTH);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, PAGE_HEIGHT);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(out, TIFFTAG_TILEWIDTH, TILE);
  TIFFSetField(out, TIFFTAG_TILELENGTH, TILE);
  std::vector<uint8_t> tile(TILE / 8 * TILE);
  for (uint32_t ty = 0; ty < PAGE_HEIGHT; ty += TILE)
    for (uint32_t tx = 0; tx < PAGE_WIDTH; tx += TILE) {
      for (uint32_t y = 0; y < TILE; ++y)
        std::copy_n(page.row(ty + y) + tx / 8, TILE / 8, tile.begin() + y * (TILE / 8));
      TIFFWriteEncodedTile(out, TIFFComputeTile(out, tx, ty, 0, 0), tile.data(), tmsize_t(tile.size()));
    }
  TIFFClose(out);
  // The file is reopened for reading to get the offsets libtiff wrote. They are copied out before
  // TIFFClose, because the array belongs to the TIFF handle.
  TIFF* in = TIFFOpen(file.path.c_str(), "r");
  uint64_t* offsets = nullptr;
  TIFFGetField(in, TIFFTAG_TILEOFFSETS, &offsets);
  file.tiles = TIFFNumberOfTiles(in);
  file.offsets.assign(offsets, offsets + file.tiles);
  TIFFClose(in);
  return file;
}

const TiledFile& benchFile() {
  // A function-local static: the drawing is made and written once, on the first call.
  static const TiledFile file = writeTiledFile(drawing());
  return file;
}

void ourDecoder(benchmark::State& state) {
  const TiledFile& file = benchFile();
  // One handle serves every iteration. Before each DecodeG4Tile, the file pointer is set to that
  // tile's offset, which is where the decoder reads from.
  UniqueFile handle(CreateFileA(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0));
  for (auto _ : state) {
    for (uint64_t offset : file.offsets) {
      SetFilePointer(handle.get(), LONG(offset), nullptr, FILE_BEGIN);
      const HGLOBAL image = DecodeG4Tile(handle.get(), TILE, TILE, BitOrder::MostSignificantFirst);
      // The benchmark is marked as skipped, and the loop goes on.
      if (image == 0) state.SkipWithError("a tile failed");
      freeRunImage(image);
    }
  }
}

void ourLineForm(benchmark::State& state) {
  // The sink counts the black runs of each line and always returns true. This times the decoding
  // without building or freeing any run images.
  struct CountRuns final : G4LineSink {
    size_t runs = 0;
    bool acceptLine(std::span<const int32_t> changes) override {
      forEachBlackRun(changes, TILE, [&](int32_t, int32_t) { ++runs; });
      return true;
    }
  };
  const TiledFile& file = benchFile();
  UniqueFile handle(CreateFileA(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0));
  CountRuns sink;
  for (auto _ : state) {
    for (uint64_t offset : file.offsets) {
      SetFilePointer(handle.get(), LONG(offset), nullptr, FILE_BEGIN);
      // A new source is made for each tile, after the seek.
      G4FileSource source(handle.get());
      if (!DecodeG4TileLines(source, TILE, TILE, BitOrder::MostSignificantFirst, sink))
        state.SkipWithError("a tile failed");
    }
  }
  // Keeps the count, and so the counting, from being treated as unused.
  benchmark::DoNotOptimize(sink.runs);
}

void libtiffDecoder(benchmark::State& state) {
  const TiledFile& file = benchFile();
  // The file is opened once, outside the timing. Each iteration decodes all 768 tiles into one
  // buffer of 32,768 bytes.
  TIFF* in = TIFFOpen(file.path.c_str(), "r");
  std::vector<uint8_t> tile(TILE / 8 * TILE);
  for (auto _ : state) {
    for (uint32_t t = 0; t < file.tiles; ++t)
      TIFFReadEncodedTile(in, t, tile.data(), tmsize_t(tile.size()));
  }
  TIFFClose(in);
}

// Each benchmark runs for at least 2 seconds.
BENCHMARK(ourDecoder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ourLineForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(libtiffDecoder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The name is cut at the first '/', so a suffix such as the min-time tag still maps to the
  // function name. Adjusted times are per iteration in the benchmark's unit, so the printed ratios
  // carry no unit. A later run with the same name replaces an earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      times[name.substr(0, name.find('/'))] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Times {
    double real;
    double cpu;
  };
  std::map<std::string, Times> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The drawing and the file are generated here, before any timed run.
  benchFile();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.times;
  // The ratios are printed only when all three benchmarks ran; a filter may have left some out.
  if (times.count("ourDecoder") && times.count("libtiffDecoder") && times.count("ourLineForm")) {
    const auto& ours = times.at("ourDecoder");
    const auto& lines = times.at("ourLineForm");
    const auto& libtiff = times.at("libtiffDecoder");
    std::printf("DecodeG4Tile / libtiff: %.3f real, %.3f cpu\n", ours.real / libtiff.real,
                ours.cpu / libtiff.cpu);
    std::printf("line form / libtiff:    %.3f real, %.3f cpu\n", lines.real / libtiff.real,
                lines.cpu / libtiff.cpu);
  }
  std::remove(benchFile().path.c_str());
  benchmark::Shutdown();
  return 0;
}
