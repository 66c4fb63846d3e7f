#include "quorlin/filters/tile_joiner.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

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

bool TileDataSource::begin(uint64_t offset) {
  position_ = offset;
  if (offset >= bufferStart_ && offset - bufferStart_ < bufferBytes_) return true;
  return fill(offset);
}

bool TileDataSource::fill(uint64_t offset) {
  bufferStart_ = offset;
  bufferBytes_ = 0;
  if (!file_.seek(offset)) return false;
  if (buffer_.empty()) buffer_.resize(BUFFER_BYTES);
  bufferBytes_ = file_.read(buffer_);
  return true;
}

size_t TileDataSource::read(std::span<uint8_t> buffer) {
  const bool buffered = position_ >= bufferStart_ && position_ - bufferStart_ < bufferBytes_;
  // A failed read, like the end of the file, ends the data.
  if (!buffered && !fill(position_)) return 0;
  const size_t at = static_cast<size_t>(position_ - bufferStart_);
  const size_t count = std::min(buffer.size(), bufferBytes_ - at);
  if (count == 0) return 0;
  std::memcpy(buffer.data(), buffer_.data() + at, count);
  position_ += count;
  return count;
}

void TileRuns::start(int32_t column, int32_t tileSize) {
  column_ = column;
  size_ = tileSize;
  offset_ = column * tileSize;
  lineEnds_.resize(1);
  decoderBlockWords_ = 0;
  decoderBlocks_ = 1;
}

bool TileRuns::acceptLine(std::span<const int32_t> changes) {
  try {
    uint32_t decoderPairs = 0;
    if (!addChanges(changes, decoderPairs)) return false;
    if (!countDecoderRecord(decoderPairs, static_cast<uint32_t>(changes.size()))) {
      lineEnds_.pop_back();
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Appends the line's black runs in joined positions, touching runs merged,
// straight from the change list; `decoderPairs` is how many pairs
// DecodeG4Tile's record of the line holds (empty runs dropped, none merged).
bool TileRuns::addChanges(std::span<const int32_t> changes, uint32_t& decoderPairs) {
  const size_t used = lineEnds_.back();
  const size_t most = changes.size() / 2 + 1;
  if (runs_.size() - used < most) runs_.resize(std::max(2 * runs_.size(), used + most));
  RunPair* const first = runs_.data() + used;
  std::optional<LineCopy> copy = copyStrictChanges(changes, first);
  if (!copy) copy = copyAnyChanges(changes, first);
  if (!copy) return false;
  decoderPairs = copy->decoderPairs;
  lineEnds_.push_back(static_cast<uint32_t>(used + copy->written));
  return true;
}

// The decoder's lines almost always have their changes strictly increasing
// and within the tile up to their last one or two (which reach the edge):
// no run empty, none touching the one before. Such a line is copied without
// branching and checked as a whole; any other line gives nothing back, and
// what was copied of it is written over by the careful path.
std::optional<TileRuns::LineCopy> TileRuns::copyStrictChanges(std::span<const int32_t> changes,
                                                             RunPair* out) const {
  const int32_t size = size_;
  const int32_t offset = offset_;
  const int32_t* const c = changes.data();
  size_t inside = changes.size() >= 3 ? changes.size() - 3 : 0;  // the closing entries left out
  while (inside > 0 && c[inside - 1] >= size) --inside;
  const size_t whole = inside / 2;
  int32_t previous = -1;
  bool strict = true;
  for (size_t j = 0; j < whole; ++j) {
    const int32_t start = c[2 * j];
    const int32_t end = c[2 * j + 1];
    strict &= (start > previous) & (end > start);
    previous = end;
    out[j] = {static_cast<int16_t>(end + offset), static_cast<int16_t>(start + offset)};
  }
  if (inside % 2 == 1) strict &= c[inside - 1] > previous;
  if (!strict) return std::nullopt;
  if (inside % 2 == 0) return LineCopy{static_cast<uint32_t>(whole), static_cast<uint32_t>(whole)};
  out[whole] = {static_cast<int16_t>(size + offset), static_cast<int16_t>(c[inside - 1] + offset)};
  return LineCopy{static_cast<uint32_t>(whole + 1), static_cast<uint32_t>(whole + 1)};
}

// Any other line, run by run: empty runs dropped, touching ones merged; the
// changes must be in order.
std::optional<TileRuns::LineCopy> TileRuns::copyAnyChanges(std::span<const int32_t> changes,
                                                          RunPair* const first) const {
  RunPair* out = first;
  const int32_t size = size_;
  const int32_t offset = offset_;
  int32_t previous = 0;  // the last change read: each must be at or right of it
  int32_t lastEnd = -1;
  bool ordered = true;
  uint32_t nonEmpty = 0;
  for (size_t k = 0; k + 1 < changes.size() && changes[k] < size; k += 2) {
    const int32_t start = changes[k];
    const int32_t next = changes[k + 1];
    ordered &= (start >= previous) & (next >= start);
    previous = next;
    const int32_t end = std::min(next, size);
    if (end <= start) continue;
    ++nonEmpty;
    const auto joinedEnd = static_cast<int16_t>(end + offset);
    if (start == lastEnd && out != first) out[-1].end = joinedEnd;
    else *out++ = {joinedEnd, static_cast<int16_t>(start + offset)};
    lastEnd = end;
  }
  if (!ordered) return std::nullopt;
  return LineCopy{static_cast<uint32_t>(out - first), nonEmpty};
}

// DecodeG4Tile's run image gives up a tile whose records need more blocks
// than a run image lists; a tile decoded for joining is given up alike.
bool TileRuns::countDecoderRecord(uint32_t pairs, uint32_t changeEntries) {
  const uint32_t words = 1 + 2 * pairs;
  if (decoderBlockWords_ > 0 && (block_rules::tileDecoder(decoderBlockWords_, changeEntries) ||
                                 decoderBlockWords_ + words > RUN_BLOCK_WORDS)) {
    if (decoderBlocks_ >= RUN_IMAGE_MAX_BLOCKS) return false;
    ++decoderBlocks_;
    decoderBlockWords_ = 0;
  }
  decoderBlockWords_ += words;
  return true;
}

bool TileRuns::addLine(std::span<const RunPair> runs) {
  const size_t used = lineEnds_.back();
  if (runs_.size() - used < runs.size()) runs_.resize(std::max(2 * runs_.size(), used + runs.size()));
  RunPair* const first = runs_.data() + used;
  const int32_t offset = offset_;
  const int32_t size = size_;
  // The decoder's lines almost always have positions strictly increasing
  // from 0 to the tile's width: no run empty, none touching the one before.
  // Such a line is copied in place without branching, and checked as a whole.
  bool strictlyIncreasing = true;
  int32_t previousEnd = -1;
  for (size_t k = 0; k < runs.size(); ++k) {
    const int32_t start = runs[k].start;
    const int32_t end = runs[k].end;
    strictlyIncreasing &= (start > previousEnd) & (end > start);
    previousEnd = end;
    first[k] = {static_cast<int16_t>(end + offset), static_cast<int16_t>(start + offset)};
  }
  if (strictlyIncreasing && previousEnd <= size) {
    lineEnds_.push_back(static_cast<uint32_t>(used + runs.size()));
    return true;
  }
  // Otherwise again, run by run: empty runs are dropped, touching ones merged.
  RunPair* out = first;
  previousEnd = 0;
  for (const RunPair run : runs) {
    const int32_t start = run.start;
    const int32_t end = run.end;
    if (start < previousEnd || end < start || end > size) return false;
    previousEnd = end;
    if (start == end) continue;
    const auto joinedStart = static_cast<int16_t>(start + offset);
    const auto joinedEnd = static_cast<int16_t>(end + offset);
    if (out != first && out[-1].end == joinedStart) out[-1].end = joinedEnd;
    else *out++ = {joinedEnd, joinedStart};
  }
  lineEnds_.push_back(static_cast<uint32_t>(out - runs_.data()));
  return true;
}

Status TileRuns::load(HGLOBAL tile) {
  TileLineCursor cursor;
  if (auto opened = cursor.open(tile, size_); !opened) return opened;
  for (int32_t y = 0; y < size_; ++y) {
    auto words = cursor.next();
    if (!words) return words.error();
    scratch_.resize(words->size() / 2);
    for (size_t k = 0; k < scratch_.size(); ++k)
      scratch_[k] = {static_cast<int16_t>((*words)[2 * k]), static_cast<int16_t>((*words)[2 * k + 1])};
    if (!addLine(scratch_)) return fail("runs out of order or outside the tile");
  }
  return ok();
}

TileJoiner::TileJoiner(const TileGrid& grid)
    : grid_(grid), writer_(grid.width, grid.height, block_rules::joining, false) {}

Status TileJoiner::appendRow(std::span<const TileRuns> tiles) {
  if (tiles.size() != static_cast<size_t>(grid_.tilesAcross))
    return fail("row has the wrong tile count");
  const int32_t size = grid_.tileSize;
  for (size_t c = 0; c < tiles.size(); ++c) {
    const TileRuns& tile = tiles[c];
    if (tile.column() != static_cast<int32_t>(c) || tile.tileSize() != size)
      return fail("tile " + std::to_string(c) + " is not in its place");
    if (tile.lineCount() != 0 && tile.lineCount() != size)
      return fail("tile " + std::to_string(c) + " has the wrong line count");
  }
  for (int32_t y = 0; y < size; ++y) {
    // The joined line's pair count comes first: it decides the record's block.
    uint32_t count = 0;
    int32_t lastEnd = -1;
    for (const TileRuns& tile : tiles) {
      if (tile.lineCount() == 0) continue;
      const std::span<const RunPair> runs = tile.line(y);
      if (runs.empty()) continue;
      count += static_cast<uint32_t>(runs.size()) - (runs.front().start == lastEnd ? 1 : 0);
      lastEnd = runs.back().end;
    }
    uint16_t* record = writer_.reserveRecord(1 + 2 * count, count);
    if (!record) return fail("run image is full or memory ran out");
    record[0] = static_cast<uint16_t>(count);
    // Words of each pair: end, then start. A run starting where the last one
    // ended (at a tile edge) extends it.
    uint16_t* out = record + 1;
    lastEnd = -1;
    for (const TileRuns& tile : tiles) {
      if (tile.lineCount() == 0) continue;
      std::span<const RunPair> runs = tile.line(y);
      if (runs.empty()) continue;
      const int32_t end = runs.back().end;
      if (runs.front().start == lastEnd) {
        out[-2] = static_cast<uint16_t>(runs.front().end);
        runs = runs.subspan(1);
      }
      std::memcpy(out, runs.data(), runs.size_bytes());
      out += 2 * runs.size();
      lastEnd = end;
    }
  }
  return ok();
}

Status TileJoiner::appendRow(std::span<const HGLOBAL> tiles) {
  if (tiles.size() != static_cast<size_t>(grid_.tilesAcross))
    return fail("row has the wrong tile count");
  loaded_.resize(tiles.size());
  for (size_t c = 0; c < tiles.size(); ++c) {
    loaded_[c].start(static_cast<int32_t>(c), grid_.tileSize);
    if (tiles[c] == 0) continue;
    if (auto read = loaded_[c].load(tiles[c]); !read)
      return fail("tile " + std::to_string(c) + ": " + read.error().message);
  }
  return appendRow(std::span<const TileRuns>(loaded_));
}

UniqueRunImage TileJoiner::finish() { return UniqueRunImage(writer_.finish()); }

namespace {

// More threads than this gain little: joining stays on one.
constexpr unsigned MOST_DECODING_THREADS = 4;

// One thread a core, or as many as QUORLIN_TILE_THREADS says; never more
// than the row has tiles.
unsigned decodingThreads(int32_t tilesAcross) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (const char* wanted = std::getenv("QUORLIN_TILE_THREADS")) {
    const long count = std::strtol(wanted, nullptr, 10);
    if (count >= 1) threads = static_cast<unsigned>(std::min<long>(count, MOST_DECODING_THREADS));
  }
  return std::min({threads, MOST_DECODING_THREADS, static_cast<unsigned>(tilesAcross)});
}

// Decodes the tiles of one row at a time: the calling thread and its
// helpers take the row's columns one by one, each reading the file through
// its own source. Helpers whose file cannot be opened again are left out.
class RowDecoder {
 public:
  RowDecoder(const TileGrid& grid, InputFile& file, const TileDecoding& decode)
      : grid_(grid), decode_(decode), tiles_(static_cast<size_t>(grid.tilesAcross)),
        statuses_(tiles_.size(), ok()) {
    sources_.push_back(std::make_unique<TileDataSource>(file));
    for (unsigned k = 1; k < decodingThreads(grid.tilesAcross); ++k) {
      auto copy = file.reopen();
      if (!copy) break;
      helperFiles_.push_back(std::make_unique<InputFile>(std::move(*copy)));
      sources_.push_back(std::make_unique<TileDataSource>(*helperFiles_.back()));
    }
  }

  Status decodeRow(int32_t row) {
    nextColumn_ = 0;
    {
      std::vector<std::jthread> helpers;
      for (size_t k = 1; k < sources_.size(); ++k) {
        try {
          helpers.emplace_back([this, row, k] { takeColumns(row, *sources_[k]); });
        } catch (const std::system_error&) {
          break;  // the calling thread takes what the helper would have
        }
      }
      takeColumns(row, *sources_[0]);
    }  // the helpers are joined here
    for (const Status& status : statuses_)
      if (!status) return status;
    return ok();
  }

  std::span<const TileRuns> tiles() const { return tiles_; }

 private:
  void takeColumns(int32_t row, TileDataSource& data) {
    for (int32_t c = nextColumn_++; c < grid_.tilesAcross; c = nextColumn_++) {
      TileRuns& tile = tiles_[static_cast<size_t>(c)];
      Status& status = statuses_[static_cast<size_t>(c)];
      try {
        tile.start(c, grid_.tileSize);
        status = decode_(row, c, data, tile);
      } catch (const std::bad_alloc&) {
        status = fail("memory ran out decoding a tile");
      }
    }
  }

  const TileGrid& grid_;
  const TileDecoding& decode_;
  std::vector<std::unique_ptr<InputFile>> helperFiles_;
  std::vector<std::unique_ptr<TileDataSource>> sources_;  // the first reads the caller's file
  std::vector<TileRuns> tiles_;
  std::vector<Status> statuses_;
  std::atomic<int32_t> nextColumn_{0};
};

}  // namespace

Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, InputFile& file,
                                              const TileDecoding& decode,
                                              const FileRequest& request) {
  TileJoiner joiner(grid);
  RowDecoder rows(grid, file, decode);
  for (int32_t r = 0; r < grid.tilesDown; ++r) {
    if (auto decoded = rows.decodeRow(r); !decoded) return decoded.error();
    if (auto joined = joiner.appendRow(rows.tiles()); !joined) return joined.error();
    if (!reportProgress(request, static_cast<int32_t>(int64_t{100} * r / grid.tilesDown)))
      return fail("cancelled");
  }
  if (!reportProgress(request, 100)) return fail("cancelled");
  UniqueRunImage picture = joiner.finish();
  if (!picture) return fail("memory ran out");
  return picture;
}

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
    if (auto joined = joiner.appendRow(std::span<const HGLOBAL>(handles)); !joined)
      return joined.error();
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
