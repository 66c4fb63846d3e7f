// Reads EDMICS tiled Group 4 files: a 128-byte header, a directory of
// (tile number, byte count) entries, and each tile's coded data one after
// another in directory order; 512 × 512 tiles, most significant bit first.
#pragma once

#include <cstdint>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/input_file.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/load_feedback.h"
#include "quorlin/filters/tile_joiner.h"

namespace quorlin {

constexpr int32_t EDMICS_TILE_SIZE = 512;
constexpr size_t EDMICS_HEADER_BYTES = 128;
constexpr size_t EDMICS_ENTRY_BYTES = 4;
// An entry giving fewer bytes stands for an all-white tile, which isn't read.
constexpr uint32_t EDMICS_SHORTEST_CODED_TILE = 67;
constexpr uint32_t EDMICS_MAX_FIRST_ENTRY_BYTES = 32767;

class EdmicsReader {
 public:
  // Opens the file and checks its header, tile grid and directory extent.
  static Expected<EdmicsReader> open(const char* path);

  const TileGrid& grid() const { return grid_; }
  // Fills the information fields of the request.
  void describe(FileRequest& request) const;
  // Decodes and joins every tile on up to `threads` threads (0: one a core),
  // reporting progress and damaged tiles through `feedback`.
  Expected<UniqueRunImage> readPicture(LoadFeedback& feedback, unsigned threads);

 private:
  EdmicsReader(InputFile file, TileGrid grid, uint32_t directoryOffset)
      : file_(std::move(file)), grid_(grid), directoryOffset_(directoryOffset) {}

  InputFile file_;
  TileGrid grid_;
  uint32_t directoryOffset_;
};

}  // namespace quorlin
