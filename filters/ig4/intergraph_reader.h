// Reads Intergraph tiled raster files whose data are Group 4 coded: header
// blocks, a 128-byte tile header giving the tile size T, a directory of one
// 12-byte entry per tile in position order, and the tiles' coded data at
// offsets from the data start; T × T tiles, least significant bit first.
#pragma once

#include <cstdint>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/input_file.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/load_feedback.h"
#include "quorlin/filters/tile_joiner.h"

namespace quorlin {

constexpr size_t INTERGRAPH_HEADER_BYTES = 534;
constexpr size_t INTERGRAPH_TILE_HEADER_BYTES = 128;
constexpr size_t INTERGRAPH_ENTRY_BYTES = 12;
constexpr uint16_t INTERGRAPH_HEADER_TYPE = 0x0908;
constexpr uint16_t INTERGRAPH_DATA_TYPE_G4 = 65;
// An entry giving fewer bytes stands for an all-white tile, which isn't read.
constexpr uint32_t INTERGRAPH_SHORTEST_CODED_TILE = 67;

class IntergraphReader {
 public:
  // Opens the file and checks its header, tile header, tile grid and
  // directory extent.
  static Expected<IntergraphReader> open(const char* path);

  const TileGrid& grid() const { return grid_; }
  // Fills the information fields of the request.
  void describe(FileRequest& request) const;
  // Decodes and joins every tile on up to `threads` threads (0: one a core),
  // reporting progress and damaged tiles through `feedback`.
  Expected<UniqueRunImage> readPicture(LoadFeedback& feedback, unsigned threads);

 private:
  IntergraphReader(InputFile file, TileGrid grid, uint64_t dataStart)
      : file_(std::move(file)), grid_(grid), dataStart_(dataStart) {}

  InputFile file_;
  TileGrid grid_;
  uint64_t dataStart_;
};

}  // namespace quorlin
