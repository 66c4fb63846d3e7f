#include "quorlin/filters/tile_joiner.h"

#include <string>

namespace quorlin {

namespace {

// Walks one tile's line records in order across its run blocks, keeping only
// the current block locked. Every count is checked against the block it
// lies in, so a malformed tile is reported, never overrun.
class TileLineCursor {
 public:
  Status open(HGLOBAL tile, int32_t tileSize) {
    GlobalLockGuard lock(tile);
    if (!lock || lock.size() < sizeof(RunImageHeader)) return fail("tile image is not readable");
    const auto* header = reinterpret_cast<const RunImageHeader*>(lock.data());
    if (header->signature != RUN_IMAGE_SIGNATURE) return fail("tile image signature is wrong");
    if (header->width != tileSize) return fail("tile image has the wrong width");
    if (header->blockCount < 1 || static_cast<size_t>(header->blockCount) > RUN_IMAGE_MAX_BLOCKS)
      return fail("tile image block count is out of range");
    blocks_.assign(header->blocks, header->blocks + header->blockCount);
    return ok();
  }

  // The words of the next record's pairs (end, start, end, start...).
  Expected<std::span<const uint16_t>> next() {
    while (at_ >= words_.size()) {
      if (!enterBlock(nextBlock_++)) return fail("tile image has too few lines");
    }
    const uint32_t count = words_[at_];
    if (words_.size() - at_ - 1 < 2ull * count) return fail("line record overruns its block");
    const auto pairs = words_.subspan(at_ + 1, 2 * count);
    at_ += 1 + 2 * count;
    return pairs;
  }

 private:
  bool enterBlock(size_t index) {
    if (index >= blocks_.size()) return false;
    const RunBlockEntry& entry = blocks_[index];
    lock_ = GlobalLockGuard(entry.handle);
    if (!lock_ || entry.wordCount < 0) return false;
    if (static_cast<size_t>(entry.wordCount) * 2 > lock_.size()) return false;
    words_ = {reinterpret_cast<const uint16_t*>(lock_.data()), static_cast<size_t>(entry.wordCount)};
    at_ = 0;
    return true;
  }

  std::vector<RunBlockEntry> blocks_;
  size_t nextBlock_ = 0;
  GlobalLockGuard lock_;
  std::span<const uint16_t> words_;
  size_t at_ = 0;
};

}  // namespace

Expected<TileGrid> TileGrid::cover(int64_t width, int64_t height, int64_t tileSize) {
  if (width < 1 || height < 1) return fail("the picture is empty");
  if (tileSize < 1) return fail("the tile size is 0");
  const int64_t across = (width + tileSize - 1) / tileSize;
  const int64_t down = (height + tileSize - 1) / tileSize;
  if (across > MAX_TILES_ACROSS) return fail("more than 63 tiles across");
  if (across * tileSize > MAX_JOINED_WIDTH) return fail("the joined width exceeds 32767 pixels");
  if (down * tileSize > MAX_RUN_IMAGE_LINES) return fail("too many lines for a run image");
  return TileGrid{static_cast<int32_t>(width), static_cast<int32_t>(height),
                  static_cast<int32_t>(tileSize), static_cast<int32_t>(across),
                  static_cast<int32_t>(down)};
}

TileJoiner::TileJoiner(const TileGrid& grid)
    : grid_(grid), writer_(grid.width, grid.height, block_rules::joining, false) {
  // Runs that touch are merged, so a line never holds more pairs than this.
  line_.reserve(static_cast<size_t>(grid.tilesAcross) * grid.tileSize / 2 + 1);
}

Status TileJoiner::appendRow(std::span<const HGLOBAL> tiles) {
  if (tiles.size() != static_cast<size_t>(grid_.tilesAcross))
    return fail("row has the wrong tile count");
  std::vector<TileLineCursor> cursors(tiles.size());
  for (size_t c = 0; c < tiles.size(); ++c) {
    if (tiles[c] == 0) continue;
    if (auto opened = cursors[c].open(tiles[c], grid_.tileSize); !opened)
      return fail("tile " + std::to_string(c) + ": " + opened.error().message);
  }
  const int32_t size = grid_.tileSize;
  for (int32_t y = 0; y < size; ++y) {
    line_.clear();
    for (size_t c = 0; c < tiles.size(); ++c) {
      if (tiles[c] == 0) continue;
      auto pairs = cursors[c].next();
      if (!pairs) return fail("tile " + std::to_string(c) + ": " + pairs.error().message);
      const int32_t offset = static_cast<int32_t>(c) * size;
      int32_t previousEnd = 0;
      const std::span<const uint16_t> words = *pairs;
      for (size_t k = 0; k < words.size(); k += 2) {
        const auto end = static_cast<int16_t>(words[k]);
        const auto start = static_cast<int16_t>(words[k + 1]);
        if (start < previousEnd || end < start || end > size)
          return fail("tile " + std::to_string(c) + ": runs out of order or outside the tile");
        previousEnd = end;
        if (start == end) continue;
        const auto joinedStart = static_cast<int16_t>(start + offset);
        const auto joinedEnd = static_cast<int16_t>(end + offset);
        if (!line_.empty() && line_.back().end == joinedStart) line_.back().end = joinedEnd;
        else line_.push_back({joinedEnd, joinedStart});
      }
    }
    if (!writer_.appendLine(line_, static_cast<uint32_t>(line_.size())))
      return fail("run image is full or memory ran out");
  }
  return ok();
}

UniqueRunImage TileJoiner::finish() { return UniqueRunImage(writer_.finish()); }

Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, const TileSource& source,
                                              const FileRequest& request) {
  TileJoiner joiner(grid);
  std::vector<UniqueRunImage> row(static_cast<size_t>(grid.tilesAcross));
  std::vector<HGLOBAL> handles(row.size());
  for (int32_t r = 0; r < grid.tilesDown; ++r) {
    for (int32_t c = 0; c < grid.tilesAcross; ++c) {
      auto tile = source(r, c);
      if (!tile) return tile.error();
      row[c] = std::move(*tile);
      handles[c] = row[c].get();
    }
    if (auto joined = joiner.appendRow(handles); !joined) return joined.error();
    for (auto& tile : row) tile.reset();
    if (!reportProgress(request, static_cast<int32_t>(int64_t{100} * r / grid.tilesDown)))
      return fail("cancelled");
  }
  if (!reportProgress(request, 100)) return fail("cancelled");
  UniqueRunImage picture = joiner.finish();
  if (!picture) return fail("memory ran out");
  return picture;
}

Status handOverSinglePage(FileRequest& request, UniqueRunImage picture) {
  UniqueGlobal table = allocateGlobal(sizeof(PageEntry), true);
  if (!table) return fail("memory ran out");
  {
    GlobalLockGuard lock(table.get());
    if (!lock) return fail("page table cannot be locked");
    auto* entry = reinterpret_cast<PageEntry*>(lock.data());
    entry->width = request.width;
    entry->height = request.height;
    entry->image = picture.release();
  }
  request.pageCount = 1;
  request.pageTable = table.release();
  return ok();
}

}  // namespace quorlin
