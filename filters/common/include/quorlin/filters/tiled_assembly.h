// Builds a tiled picture's run image row by row: each row's tiles made, then
// joined in order, with progress after every row. Tiles are decoded on
// several threads at once, each reading the file on its own, up to a row
// ahead of the row being joined.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/g4_tile_decoder.h"
#include "quorlin/filters/input_file.h"
#include "quorlin/filters/load_feedback.h"
#include "quorlin/filters/tile_data_source.h"
#include "quorlin/filters/tile_joiner.h"
#include "quorlin/filters/tile_runs.h"

namespace quorlin {

// More threads than this gain little: joining stays on one.
constexpr unsigned MOST_DECODING_THREADS = 4;

// Decodes the tile at (row, column) into `tile`, reading its coded data
// through `data`, or leaves it as it comes, all white; gives the tile's
// warning when its data are damaged but decoded. Its error and its warning
// name the tile (see decodeCodedTile). Called from several threads
// at once, each with a `data` of its own over the same file: it must change
// nothing that another call reads.
using TileDecoding = std::function<Expected<Warning>(int32_t row, int32_t column,
                                                     TileDataSource& data, TileRuns& tile)>;

// Builds the whole picture from `file`, each row's tiles decoded by `decode`
// on up to `threads` threads (0: one a core; never more than
// MOST_DECODING_THREADS nor the row's tiles), then joined in order; then
// `feedback` hears (100 × row) / tilesDown, and 100 after the last row. A
// report answered with a stop cancels. A row fails with its first failing
// tile's error; tiles' warnings go to `feedback` in tile order.
Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, InputFile& file,
                                              const TileDecoding& decode, LoadFeedback& feedback,
                                              unsigned threads);

// Makes the tile at (row, column): a run image, or 0 for an all-white tile.
using TileSource = std::function<Expected<UniqueRunImage>(int32_t row, int32_t column)>;

// The same, with each tile made as a run image by `source`; a row's images
// are freed once joined.
Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, const TileSource& source,
                                              LoadFeedback& feedback);

// Where a tile's coded data lie, as its directory entry gives them.
struct CodedTile {
  uint64_t offset = 0;
  uint64_t declaredBytes = 0;
};

// Decodes a tileSize × tileSize tile from `coded` through `data` into
// `tile`; `name` (e.g. "EDMICS tile 12") leads its error, or its warning when
// its data end early or a line of it cannot be decoded.
Expected<Warning> decodeCodedTile(const std::string& name, const CodedTile& coded, int32_t tileSize,
                                  BitOrder order, TileDataSource& data, TileRuns& tile);

}  // namespace quorlin
