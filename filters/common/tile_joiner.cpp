/*
 * Joins square tiles of runs into one run image, a row of tiles at a time. cover sizes the grid by
 * ceiling division and checks it against the run image's limits. appendRow builds each picture
 * line's record from every tile's runs, merging runs that meet at a tile edge, and hands the
 * record to the writer. Once the writer runs out of blocks, lines are still built but only
 * counted, and held reports that overflow.
 */
#include "quorlin/filters/tile_joiner.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quorlin {

Expected<TileGrid> TileGrid::cover(int64_t width, int64_t height, int64_t tileSize) {
  if (width < 1 || height < 1) return fail(ErrorKind::Malformed, "the picture is empty");
  if (tileSize < 1) return fail(ErrorKind::Malformed, "the tile size is 0");
  // Ceiling division: width 1000 with tileSize 256 gives (1000 + 255) / 256 = 4 tiles across. The
  // width checks below use the padded 4 * 256 = 1024, so the last tile's padding counts.
  const int64_t across = (width + tileSize - 1) / tileSize;
  const int64_t down = (height + tileSize - 1) / tileSize;
  if (across > MAX_TILES_ACROSS)
    return fail(ErrorKind::OverLimit,
                std::to_string(across) + " tiles across, more than " + std::to_string(MAX_TILES_ACROSS));
  if (across * tileSize > RUN_IMAGE_MAX_WIDTH)
    return fail(ErrorKind::OverLimit, "the joined width of " + groupedNumber(uint64_t(across * tileSize)) +
                                          " pixels exceeds " + groupedNumber(RUN_IMAGE_MAX_WIDTH));
  if (down * tileSize > RUN_IMAGE_MAX_LINES)
    return fail(ErrorKind::OverLimit, "too many lines for a run image");
  return TileGrid{static_cast<int32_t>(width), static_cast<int32_t>(height),
                  static_cast<int32_t>(tileSize), static_cast<int32_t>(across),
                  static_cast<int32_t>(down)};
}

TileJoiner::TileJoiner(const TileGrid& grid)
    : grid_(grid), writer_(grid.width, grid.height, block_rules::joining, false) {}

// Words of each pair: end, then start. A run starting where the last one
// ended (at a tile edge) extends it. The record is written where it starts,
// the current block's spare words, until they run short; then it moves to
// the spill buffer.
void TileJoiner::JoinedLine::add(std::span<const RunPair> runs, std::vector<uint16_t>& spill) {
  if (runs.empty()) return;
  // Taken before the first run may be merged away below, which can leave runs empty.
  const int16_t end = runs.back().end;
  if (runs.front().start == lastEnd) {
    // Pairs are end then start, so used - 2 is the last stored end. A run ending at 256 followed
    // by one from 256 to 300 becomes one run ending at 300.
    record[used - 2] = static_cast<uint16_t>(runs.front().end);
    runs = runs.subspan(1);
  }
  const size_t words = 2 * runs.size();
  if (used + words > capacity) {
    const size_t need = used + words;
    if (!spilled) {
      if (spill.size() < need) spill.resize(std::max<size_t>(need, RUN_BLOCK_WORDS));
      std::memcpy(spill.data(), record, used * sizeof(uint16_t));
      spilled = true;
    } else {
      spill.resize(std::max(need, 2 * spill.size()));  // keeps the words written
    }
    // Re-pointed on every spill, since resizing may move the words.
    record = spill.data();
    capacity = spill.size();
  }
  std::memcpy(record + used, runs.data(), runs.size_bytes());
  used += static_cast<uint32_t>(words);
  lastEnd = end;
}

TileJoiner::JoinedLine TileJoiner::startLine() {
  // After an overflow the writer is not asked for room: records go to the spill buffer only so
  // their runs can be counted.
  const std::span<uint16_t> spare = overflowed_ ? std::span<uint16_t>{} : writer_.spareWords();
  if (!spare.empty()) return {spare.data(), spare.size(), 1, false};
  if (spill_.empty()) spill_.resize(RUN_BLOCK_WORDS);
  return {spill_.data(), spill_.size(), 1, true};
}

Status TileJoiner::appendRow(std::span<const TileRuns> tiles) {
  if (tiles.size() != static_cast<size_t>(grid_.tilesAcross))
    return fail(ErrorKind::Malformed, "row has the wrong tile count");
  const int32_t size = grid_.tileSize;
  for (size_t c = 0; c < tiles.size(); ++c) {
    const TileRuns& tile = tiles[c];
    if (tile.column() != static_cast<int32_t>(c) || tile.tileSize() != size)
      return fail(ErrorKind::Malformed, "tile " + std::to_string(c) + " is not in its place");
    if (tile.lineCount() != 0 && tile.lineCount() != size)
      return fail(ErrorKind::Malformed, "tile " + std::to_string(c) + " has the wrong line count");
  }
  for (int32_t y = 0; y < size; ++y) {
    JoinedLine line = startLine();
    for (const TileRuns& tile : tiles) {
      if (tile.lineCount() != 0) line.add(tile.line(y), spill_);
    }
    // Word 0 holds the pair count, so used 7 means 3 pairs.
    const uint32_t count = (line.used - 1) / 2;
    line.record[0] = static_cast<uint16_t>(count);
    runs_ += count;
    if (overflowed_) continue;
    if (!writer_.storeRecord(line.record, line.used, count)) {
      // Any other storing failure ends the row; running out of blocks only switches to counting.
      if (!writer_.outOfBlocks()) return writer_.failure();
      overflowed_ = true;
    }
  }
  return ok();
}

Status TileJoiner::appendRow(std::span<const HGLOBAL> tiles) {
  if (tiles.size() != static_cast<size_t>(grid_.tilesAcross))
    return fail(ErrorKind::Malformed, "row has the wrong tile count");
  // loaded_ is reused for every row, each load overwriting the last.
  if (auto loaded = loadTileRow(tiles, grid_.tileSize, loaded_); !loaded) return loaded;
  return appendRow(std::span<const TileRuns>(loaded_));
}

UniqueRunImage TileJoiner::finish() { return UniqueRunImage(writer_.finish()); }

Status TileJoiner::held() const {
  if (!overflowed_) return ok();
  return fail(ErrorKind::OverLimit,
              "the page holds " + groupedNumber(runs_) + " runs, more than one run image can hold");
}

}  // namespace quorlin
