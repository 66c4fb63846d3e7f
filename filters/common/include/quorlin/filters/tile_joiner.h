// Joins square tiles row by row into one run image of the whole picture.
// Shared by both tiled Group 4 plug-ins.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/filters/tile_runs.h"

namespace quorlin {

constexpr int32_t MAX_TILES_ACROSS = 63;

// The tiles of a picture: `tilesAcross` × `tilesDown` tiles of `tileSize` ×
// `tileSize` pixels, the last column and row reaching past the picture.
struct TileGrid {
  int32_t width = 0;
  int32_t height = 0;
  int32_t tileSize = 0;
  int32_t tilesAcross = 0;
  int32_t tilesDown = 0;

  // The grid covering width × height, or an error when it breaks a limit.
  static Expected<TileGrid> cover(int64_t width, int64_t height, int64_t tileSize);
  int32_t tileCount() const { return tilesAcross * tilesDown; }
};

// Joins one row of tiles at a time into the picture's run image, under the
// joining block rule, merging runs that touch.
class TileJoiner {
 public:
  explicit TileJoiner(const TileGrid& grid);

  // `tiles` holds one tile per column, in place there and tileSize wide, each
  // all white or of exactly tileSize lines; anything else fails the row.
  Status appendRow(std::span<const TileRuns> tiles);

  // `tiles` holds one run image per column, or 0 for an all-white tile. Each
  // must be tileSize wide with at least tileSize records whose runs are
  // ascending and within the tile; anything else fails the row.
  Status appendRow(std::span<const HGLOBAL> tiles);

  // The finished run image, tilesDown × tileSize records; 0 after a failure.
  UniqueRunImage finish();

  // Whether every row so far fits one run image. A page whose runs outgrow
  // its blocks is still joined to the end, its runs counted and nothing
  // stored, so that the refusal can say how many runs the page holds.
  Status held() const;
  uint64_t runCount() const { return runs_; }

 private:
  // One joined line's record as it is written: the pair count first.
  struct JoinedLine {
    uint16_t* record;
    size_t capacity;
    uint32_t used;  // words written
    bool spilled;   // written in the spill buffer
    int16_t lastEnd = -1;
    void add(std::span<const RunPair> runs, std::vector<uint16_t>& spill);
  };

  JoinedLine startLine();

  TileGrid grid_;
  RunImageWriter writer_;
  std::vector<uint16_t> spill_;  // a joined line longer than its block's spare words
  std::vector<TileRuns> loaded_;  // run image tiles, read for joining
  uint64_t runs_ = 0;
  bool overflowed_ = false;
};

}  // namespace quorlin
