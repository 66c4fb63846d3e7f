// Joins square tiles, each a run image of its own, row by row into one run
// image of the whole picture. Shared by both tiled Group 4 plug-ins.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin {

// Owns a whole run image: its run blocks and its header.
using UniqueRunImage = UniqueHandle<freeRunImage>;

// Pairs positions are 16-bit, so no joined line may reach past this.
constexpr int64_t MAX_JOINED_WIDTH = 32767;
constexpr int32_t MAX_TILES_ACROSS = 63;
// Every record takes at least one word, so no run image holds more lines.
constexpr int64_t MAX_RUN_IMAGE_LINES = int64_t{RUN_IMAGE_MAX_BLOCKS} * RUN_BLOCK_WORDS;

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
// joining block rule. The buffer holds the widest line the grid allows.
class TileJoiner {
 public:
  explicit TileJoiner(const TileGrid& grid);

  // `tiles` holds one run image per column, or 0 for an all-white tile. Each
  // must be tileSize wide with at least tileSize records whose runs are
  // ascending and within the tile; anything else fails the row.
  Status appendRow(std::span<const HGLOBAL> tiles);

  // The finished run image, tilesDown × tileSize records; 0 after a failure.
  UniqueRunImage finish();

 private:
  TileGrid grid_;
  RunImageWriter writer_;
  std::vector<RunPair> line_;
};

// Makes the tile at (row, column): a run image, or 0 for an all-white tile.
using TileSource = std::function<Expected<UniqueRunImage>(int32_t row, int32_t column)>;

// Builds the whole picture: each row's tiles from `source`, joined, freed,
// then `progress` with (100 × row) / tilesDown; 100 after the last row. A
// progress report that returns false cancels.
Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, const TileSource& source,
                                              const FileRequest& request);

// Hands a finished picture to the engine as the request's single page.
Status handOverSinglePage(FileRequest& request, UniqueRunImage picture);

}  // namespace quorlin
