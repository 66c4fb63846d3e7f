// The large drawings the benchmarks measure, written as an EDMICS file and as
// a tiled Group 4 TIFF of the same 512-pixel tiles, for quorlin and its peers.
#pragma once

#include <cstdint>
#include <string>

namespace quorlin::bench {

struct Drawing {
  const char* name;
  int32_t longestStroke;  // 0: up to a quarter of the width
};

// Group 4 about 15:1, the density of a typical sheet.
constexpr Drawing TYPICAL_SHEET{"typical sheet (strokes up to 2000 pixels)", 2000};
// Far denser: Group 4 about 6:1 at 32000 × 24000.
constexpr Drawing DENSE_SHEET{"dense (strokes up to a quarter of the width)", 0};

// Writes `drawing` as `dir`/drawing.tg4 and `dir`/drawing.tif, in a child
// process so that the benchmark's own stays small; its Group 4 compression
// ratio, or 0 when the files were not made.
double makeDrawingFiles(const std::string& dir, int32_t width, int32_t height, const Drawing& drawing);

}  // namespace quorlin::bench
