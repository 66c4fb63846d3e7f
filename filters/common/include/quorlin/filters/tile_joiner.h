// Joins square tiles row by row into one run image of the whole picture. A
// tile comes either as its decoded lines (the plug-ins' way) or as a run
// image of its own. Shared by both tiled Group 4 plug-ins, with the buffered
// reading of their tiles' coded data.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/g4_tile_decoder.h"
#include "quorlin/filters/input_file.h"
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

// Tiles' coded data read from a file through one large buffer, so that tiles
// stored one after another cost one read between them rather than several.
// After begin(offset), read() gives the file's bytes from that offset to its
// end, as a G4FileSource would after a seek there.
class TileDataSource final : public G4ByteSource {
 public:
  static constexpr size_t BUFFER_BYTES = size_t{128} * 1024;

  explicit TileDataSource(InputFile& file) : file_(file) {}
  // False when the file cannot be positioned at `offset`.
  bool begin(uint64_t offset);
  size_t read(std::span<uint8_t> buffer) override;

 private:
  bool fill(uint64_t offset);

  InputFile& file_;
  std::vector<uint8_t> buffer_;
  uint64_t bufferStart_ = 0;
  size_t bufferBytes_ = 0;  // of the file from bufferStart_ on
  uint64_t position_ = 0;
};

// One tile's lines as compact runs, kept for joining: every line's pairs one
// after another, already placed at the tile's column of the joined line, with
// touching runs merged, and where each line ends. A tile with no lines is all
// white. Its storage is kept from one tile to the next.
class TileRuns final : public G4LineSink {
 public:
  // Empties the tile (all white) and places it at `column` of tiles `tileSize` wide.
  void start(int32_t column, int32_t tileSize);

  // Takes the decoder's next line as its change list (see G4LineSink), which
  // must be in order; the lines together must fit a run image under the
  // decoder's block rule, as DecodeG4Tile's image of the tile would. False
  // refuses the line.
  bool acceptLine(std::span<const int32_t> changes) override;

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

  int32_t column_ = 0;
  int32_t size_ = 0;
  int32_t offset_ = 0;
  std::vector<RunPair> runs_;  // room; the first lineEnds_.back() pairs are in use
  std::vector<uint32_t> lineEnds_{0};
  std::vector<RunPair> scratch_;  // one record of a loaded run image
  // The words and blocks DecodeG4Tile's run image of the lines so far would take.
  uint32_t decoderBlockWords_ = 0;
  uint32_t decoderBlocks_ = 1;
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

 private:
  TileGrid grid_;
  RunImageWriter writer_;
  std::vector<TileRuns> loaded_;  // run image tiles, read for joining
};

// Decodes the tile at (row, column) into `tile` through DecodeG4TileLines,
// reading its coded data through `data`, or leaves it as it comes, all white.
// Called from several threads at once, each with a `data` of its own over
// the same file: it must change nothing that another call reads.
using TileDecoding =
    std::function<Status(int32_t row, int32_t column, TileDataSource& data, TileRuns& tile)>;

// Builds the whole picture from `file`: each row's tiles decoded by `decode`,
// on several threads where the machine has the cores, then joined in order,
// then `progress` with (100 × row) / tilesDown; 100 after the last row. A
// progress report that returns false cancels. A row fails with its first
// failing tile's error. QUORLIN_TILE_THREADS in the environment sets the
// number of threads (1: the calling thread alone; at most 4).
Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, InputFile& file,
                                              const TileDecoding& decode,
                                              const FileRequest& request);

// Makes the tile at (row, column): a run image, or 0 for an all-white tile.
using TileSource = std::function<Expected<UniqueRunImage>(int32_t row, int32_t column)>;

// The same, with each tile made as a run image by `source`; a row's images
// are freed once joined.
Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, const TileSource& source,
                                              const FileRequest& request);

// Hands a finished picture to the engine as the request's single page.
Status handOverSinglePage(FileRequest& request, UniqueRunImage picture);

}  // namespace quorlin
