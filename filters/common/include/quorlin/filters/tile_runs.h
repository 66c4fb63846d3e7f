// One tile's lines as compact runs, kept for joining: every line's pairs one
// after another, already placed at the tile's column of the joined line, with
// touching runs merged, and where each line ends. A tile comes either as the
// decoder's lines (the plug-ins' way) or as a run image of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/g4_tile_decoder.h"
#include "quorlin/filters/run_image.h"

namespace quorlin {

// A tile with no lines is all white. Its storage is kept from one tile to the next.
class TileRuns final : public G4LineSink {
 public:
  // Empties the tile (all white) and places it at `column` of tiles `tileSize` wide.
  void start(int32_t column, int32_t tileSize);

  // Takes the decoder's next line as its change list (see G4LineSink), which
  // must be in order; the lines together must fit a run image under the
  // decoder's block rule, as DecodeG4Tile's image of the tile would. False
  // refuses the line, and refusal() says why.
  bool acceptLine(std::span<const int32_t> changes) override;
  Error refusal() const override { return refusal_; }

  // Reads the first tileSize records of a tile's run image, which must be
  // tileSize wide, with runs ascending and within the tile.
  Status load(HGLOBAL tile);

  int32_t column() const { return column_; }
  int32_t tileSize() const { return size_; }
  int32_t lineCount() const { return static_cast<int32_t>(lineEnds_.size()) - 1; }
  // Line `y` (below lineCount()) in joined positions.
  std::span<const RunPair> line(int32_t y) const {
    const uint32_t first = lineEnds_[static_cast<size_t>(y)];
    return {runs_.data() + first, lineEnds_[static_cast<size_t>(y) + 1] - first};
  }

 private:
  bool addLine(std::span<const RunPair> runs);
  bool addChanges(std::span<const int32_t> changes, uint32_t& decoderPairs);
  // A line's runs as written here, and as DecodeG4Tile's record would hold them.
  struct LineCopy {
    uint32_t written = 0;
    uint32_t decoderPairs = 0;
  };
  std::optional<LineCopy> copyStrictChanges(std::span<const int32_t> changes, RunPair* out) const;
  std::optional<LineCopy> copyAnyChanges(std::span<const int32_t> changes, RunPair* first) const;
  bool countDecoderRecord(uint32_t pairs, uint32_t changeEntries);
  bool refuse(ErrorKind kind, const char* why);

  int32_t column_ = 0;
  int32_t size_ = 0;
  int32_t offset_ = 0;
  std::vector<RunPair> runs_;  // room; the first lineEnds_.back() pairs are in use
  std::vector<uint32_t> lineEnds_{0};
  // The words and blocks DecodeG4Tile's run image of the lines so far would take.
  uint32_t decoderBlockWords_ = 0;
  uint32_t decoderBlocks_ = 1;
  Error refusal_;
};

// Loads a row of tiles given as run images (0 for an all-white tile) into
// `row`, one tile a column, each tileSize wide; the error names the column.
Status loadTileRow(std::span<const HGLOBAL> images, int32_t tileSize, std::vector<TileRuns>& row);

}  // namespace quorlin
