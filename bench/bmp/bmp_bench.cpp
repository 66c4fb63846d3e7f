// Measures the BMP filter against its peers in one run:
//  - GetFile on a large 24-bit picture against reading the same file into memory;
//  - DibToRunImage on a large 1-bit drawing against a naive bit-by-bit scan
//    that writes the same run image.
// The inputs are generated at start-up; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quorlin/bmp/bmp_reader.h"
#include "quorlin/bmp/dib_header.h"
#include "quorlin/bmp/dib_to_run_image.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/gdi.h"

using namespace quorlin;

namespace {

constexpr int32_t COLOUR_WIDTH = 4000, COLOUR_HEIGHT = 3000;
constexpr int32_t DRAWING_WIDTH = 9921, DRAWING_HEIGHT = 7016;  // A3 at 600 dpi

// Builds a BMP file in memory: a 14-byte file header and a 40-byte info header (54 bytes), then
// the colour table and the pixels. Offset 10 holds where the pixels start (54 plus the table
// size), offset 14 the info header's size, then width, a positive height, one plane and the bit
// count; every other header byte stays zero from the zero-filled vector.
std::vector<uint8_t> bmpFile(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& table,
                             const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out(54);
  out[0] = 'B';
  out[1] = 'M';
  putU32(&out[10], static_cast<uint32_t>(54 + table.size()));
  putU32(&out[14], 40);
  putU32(&out[18], static_cast<uint32_t>(width));
  putU32(&out[22], static_cast<uint32_t>(height));
  putU16(&out[26], 1);
  putU16(&out[28], bits);
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  // The total size is known only once the table and pixels are appended, so it is written last.
  putU32(&out[2], static_cast<uint32_t>(out.size()));
  return out;
}

// A line drawing: a grid of thin lines, frames and scattered strokes on white.
std::vector<uint8_t> drawingDib() {
  const uint64_t stride = DibRowStride(DRAWING_WIDTH, 1);
  // Every bit starts set, and set bits are table entry 1, which the table below makes white.
  std::vector<uint8_t> pixels(stride * DRAWING_HEIGHT, 0xFF);  // entry 1 white
  // Clears pixel x's bit in row y, the most significant bit first: x = 10 clears bit 0x20 of byte
  // 1.
  auto blacken = [&](int x, int y) { pixels[y * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8))); };
  // A fixed seed makes the drawing identical on every run, so results are comparable.
  std::mt19937 random(11);
  for (int y = 0; y < DRAWING_HEIGHT; ++y) {
    // Vertical lines two pixels wide every 150 columns; the last x is 9900, so x + 1 stays inside
    // the 9921-pixel width.
    for (int x = 0; x < DRAWING_WIDTH; x += 150) blacken(x, y), blacken(x + 1, y);
    // Horizontal lines three rows thick every 120 rows: rows 0 to 2, 120 to 122, and so on.
    if (y % 120 < 3) for (int x = 0; x < DRAWING_WIDTH; ++x) blacken(x, y);
    for (int k = 0; k < 12; ++k) {
      // Twelve strokes a row start below width - 40; the loop's limit is drawn anew on each test
      // but never exceeds start + 32, so a stroke stays inside the row.
      const int start = static_cast<int>(random() % (DRAWING_WIDTH - 40));
      for (int x = start; x < start + 3 + static_cast<int>(random() % 30); ++x) blacken(x, y);
    }
  }
  // Two four-byte entries (blue, green, red, reserved): entry 0 black, entry 1 white.
  const std::vector<uint8_t> table = {0, 0, 0, 0, 255, 255, 255, 0};
  const auto file = bmpFile(DRAWING_WIDTH, DRAWING_HEIGHT, 1, table, pixels);
  // Dropping the 14-byte file header leaves a DIB (info header, table, pixels), the form
  // DibToRunImage and naiveRunImage take.
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// Built once in main before any benchmark runs and reached through g_inputs. The colour picture is
// written to a file whose name carries the process id, so runs at the same time do not share it;
// the drawing stays in memory. The destructor removes the file.
struct Inputs {
  std::string colourPath;
  std::vector<uint8_t> drawing;
  Inputs() {
    colourPath = "/tmp/quorlin-bench-bmp-" + std::to_string(::getpid()) + ".bmp";
    std::vector<uint8_t> pixels(DibRowStride(COLOUR_WIDTH, 24) * COLOUR_HEIGHT);
    std::mt19937 random(5);
    // Random bytes from seed 5 fill the 24-bit pixels.
    for (auto& byte : pixels) byte = static_cast<uint8_t>(random());
    const auto file = bmpFile(COLOUR_WIDTH, COLOUR_HEIGHT, 24, {}, pixels);
    FILE* out = std::fopen(colourPath.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    drawing = drawingDib();
  }
  ~Inputs() { std::remove(colourPath.c_str()); }
};
Inputs* g_inputs = nullptr;

// Each iteration goes the whole way a caller would: describe the file, load its page, then free
// the page entry's image and palette and finally the page table, so the frees are timed too.
void BM_GetFile24Bit(benchmark::State& state) {
  for (auto _ : state) {
    FileRequest request{};
    copyText(request.fileName, g_inputs->colourPath.c_str());
    if (!bmp::describeBmp(request).ok()) state.SkipWithError("not read");
    LoadFeedback feedback;
    auto table = bmp::loadBmpPage(request, feedback);
    if (!table) state.SkipWithError(table.error().message.c_str());
    {
      GlobalLockGuard lock(*table);
      // The locked table starts with the page's entry, whose image and palette are freed before
      // the table that holds them.
      const auto* entry = reinterpret_cast<const PageEntry*>(lock.data());
      GlobalFree(entry->image);
      DeleteObject(entry->palette);
    }
    GlobalFree(*table);
  }
}

// The baseline: the file's size found by seeking to its end, then one read of all of it into a
// vector.
void BM_PlainRead24Bit(benchmark::State& state) {
  for (auto _ : state) {
    FILE* in = std::fopen(g_inputs->colourPath.c_str(), "rb");
    std::fseek(in, 0, SEEK_END);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(in)));
    std::fseek(in, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) state.SkipWithError("short read");
    std::fclose(in);
    // Keeps the read bytes from being optimised away.
    benchmark::DoNotOptimize(bytes.data());
  }
}

// Each image is freed inside the loop, so memory does not grow over the iterations.
void BM_DibToRunImage(benchmark::State& state) {
  for (auto _ : state) {
    auto image = bmp::DibToRunImage(g_inputs->drawing);
    if (!image) state.SkipWithError(image.error().message.c_str());
    else freeRunImage(*image);
  }
}

// The obvious conversion: every pixel's bit looked at on its own.
HGLOBAL naiveRunImage(const std::vector<uint8_t>& dib) {
  // The header is used without a check, since the drawing is generated by this program.
  const auto header = readDibHeader(dib);
  const auto width = static_cast<uint32_t>(header->width);
  const uint32_t rows = header->rows();
  const uint64_t stride = DibRowStride(width, 1);
  const uint8_t* pixels = dib.data() + DibPixelOffset(*header);
  // Bytes 40 to 42 are the first table entry, right after the 40-byte info header. For this
  // drawing entry 0 is black, so a clear bit is black, matching blacken.
  const bool entry0White = dib[40] == 255 && dib[41] == 255 && dib[42] == 255;
  RunImageWriter writer(header->width, static_cast<int32_t>(rows), block_rules::bmp, true);
  std::vector<RunPair> runs;
  for (uint32_t line = 0; line < rows; ++line) {
    const uint8_t* row = pixels + (rows - 1 - line) * stride;
    runs.clear();
    // noted counts one per run start and one per run end inside the row. Example: black at x = 3
    // to 5 gives start 3, noted 1, then at x = 6 the pair {6, 3} and noted 2.
    uint32_t noted = 0;
    int32_t start = -1;
    for (uint32_t x = 0; x < width; ++x) {
      const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
      const bool black = set == entry0White;
      if (black && start < 0) start = static_cast<int32_t>(x), ++noted;
      if (!black && start >= 0) {
        // A pair holds the end (exclusive) first and the start second.
        runs.push_back({static_cast<int16_t>(x), static_cast<int16_t>(start)});
        start = -1;
        ++noted;
      }
    }
    // A run still open at the right edge ends at the width, with no end counted in noted.
    if (start >= 0) runs.push_back({static_cast<int16_t>(width), static_cast<int16_t>(start)});
    // A writer failure gives a null handle, which BM_NaiveBitScan reports.
    if (!writer.appendLine(runs, noted)) return 0;
  }
  return writer.finish();
}

void BM_NaiveBitScan(benchmark::State& state) {
  for (auto _ : state) {
    const HGLOBAL image = naiveRunImage(g_inputs->drawing);
    if (!image) state.SkipWithError("naive conversion failed");
    freeRunImage(image);
  }
}

BENCHMARK(BM_GetFile24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DibToRunImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveBitScan)->Unit(benchmark::kMillisecond);

// Shows the usual table and keeps each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the real time per iteration of plain iteration runs, keyed by function name, then prints
  // the usual table; a later run of the same name replaces an earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Inputs inputs;
  g_inputs = &inputs;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.times;
  // A ratio is printed only when both of its benchmarks ran, so a filter that leaves one out
  // prints nothing for that pair.
  if (t.count("BM_GetFile24Bit") && t.count("BM_PlainRead24Bit"))
    std::printf("GetFile / plain read of a %dx%d 24-bit file: %.2fx (goal: at most 1.2x)\n", COLOUR_WIDTH,
                COLOUR_HEIGHT, t["BM_GetFile24Bit"] / t["BM_PlainRead24Bit"]);
  if (t.count("BM_DibToRunImage") && t.count("BM_NaiveBitScan"))
    std::printf("naive bit scan / DibToRunImage on a %dx%d drawing: %.2fx faster (goal: at least 4x)\n",
                DRAWING_WIDTH, DRAWING_HEIGHT, t["BM_NaiveBitScan"] / t["BM_DibToRunImage"]);
  benchmark::Shutdown();
  return 0;
}
