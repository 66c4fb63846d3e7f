#include "quorlin/filters/tiled_assembly.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quorlin {
namespace {

std::string tileName(const TileGrid& grid, int32_t row, int32_t column) {
  return "tile " + std::to_string(row * grid.tilesAcross + column);
}

// Makes the tiles of one row at a time, for joining.
class RowMaker {
 public:
  virtual ~RowMaker() = default;
  // The row's tiles, one a column; warnings of damaged tiles go to
  // `feedback`. Rows are asked for in order; a row's tiles stay valid until
  // the next row is asked for.
  virtual Expected<std::span<const TileRuns>> makeRow(int32_t row, LoadFeedback& feedback) = 0;
};

// The one assembly loop: rows made, joined in order, progress after each.
Expected<UniqueRunImage> joinRows(const TileGrid& grid, RowMaker& rows, LoadFeedback& feedback) {
  TileJoiner joiner(grid);
  for (int32_t r = 0; r < grid.tilesDown; ++r) {
    auto tiles = rows.makeRow(r, feedback);
    if (!tiles) return tiles.error();
    if (auto joined = joiner.appendRow(*tiles); !joined) return joined.error();
    if (!feedback.report(static_cast<int32_t>(int64_t{100} * r / grid.tilesDown))) return stoppedByCaller();
  }
  if (!feedback.report(100)) return stoppedByCaller();
  if (Status held = joiner.held(); !held) return held.error();
  UniqueRunImage picture = joiner.finish();
  if (!picture) return fail(ErrorKind::OutOfMemory, "memory ran out for the picture");
  return picture;
}

// One thread a core unless the caller names a number; never more than the
// row has tiles.
unsigned decodingThreads(unsigned requested, int32_t tilesAcross) {
  const unsigned threads = requested > 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  return std::min({threads, MOST_DECODING_THREADS, static_cast<unsigned>(tilesAcross)});
}

// Decodes tiles in reading order on the calling thread and on helpers that
// live as long as the picture is being made, each reading the file through
// its own source. Tiles are decoded up to a row ahead of the one being
// joined, so the helpers go on while the calling thread joins, and nobody
// waits at the end of each row. Helpers whose file cannot be opened again
// are left out.
class DecodedRows final : public RowMaker {
 public:
  DecodedRows(const TileGrid& grid, InputFile& file, const TileDecoding& decode, unsigned threads)
      : grid_(grid), decode_(decode), lastTile_(int64_t{grid.tilesAcross} * grid.tilesDown) {
    for (RowSlot& slot : slots_) {
      slot.tiles.resize(static_cast<size_t>(grid.tilesAcross));
      slot.results.resize(slot.tiles.size(), Warning{});
    }
    sources_.push_back(std::make_unique<TileDataSource>(file));
    for (unsigned k = 1; k < decodingThreads(threads, grid.tilesAcross); ++k) {
      auto copy = file.reopen();
      if (!copy) break;
      helperFiles_.push_back(std::make_unique<InputFile>(std::move(*copy)));
      sources_.push_back(std::make_unique<TileDataSource>(*helperFiles_.back()));
    }
    // Reserved first: once a helper runs, only the destructor may stop it.
    helpers_.reserve(sources_.size());
    for (size_t k = 1; k < sources_.size(); ++k) {
      try {
        helpers_.emplace_back([this, k] { help(*sources_[k]); });
      } catch (const std::system_error&) {
        break;  // the calling thread takes what the helper would have
      }
    }
  }

  ~DecodedRows() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    helpers_.clear();  // joined once each has finished the tile in hand
  }

  Expected<std::span<const TileRuns>> makeRow(int32_t row, LoadFeedback& feedback) override {
    RowSlot& slot = slotOf(row);
    {
      std::unique_lock lock(mutex_);
      rowAsked_ = row;  // the slot of the row before this one is free again
      changed_.notify_all();
      while (slot.row != row || slot.done < grid_.tilesAcross) {
        if (!decodeNextTile(lock, *sources_[0])) changed_.wait(lock);
      }
    }
    for (const Expected<Warning>& result : slot.results)
      if (!result) return result.error();
    for (const Expected<Warning>& result : slot.results)
      if (*result) feedback.warn(**result);
    return std::span<const TileRuns>(slot.tiles);
  }

 private:
  struct RowSlot {
    std::vector<TileRuns> tiles;
    std::vector<Expected<Warning>> results;
    int64_t row = -1;  // the row whose tiles the slot holds, once its first is taken
    int32_t done = 0;  // tiles of that row decoded
  };

  RowSlot& slotOf(int64_t row) { return slots_[static_cast<size_t>(row % 2)]; }

  void help(TileDataSource& data) {
    std::unique_lock lock(mutex_);
    while (!stopping_)
      if (!decodeNextTile(lock, data)) changed_.wait(lock);
  }

  // Takes the next tile in reading order when its row's slot is free, and
  // decodes it with the lock let go; false when there is none to take.
  bool decodeNextTile(std::unique_lock<std::mutex>& lock, TileDataSource& data) {
    if (nextTile_ >= lastTile_) return false;
    const int64_t row = nextTile_ / grid_.tilesAcross;
    const auto column = static_cast<int32_t>(nextTile_ % grid_.tilesAcross);
    if (row > rowAsked_ + 1) return false;
    ++nextTile_;
    RowSlot& slot = slotOf(row);
    if (column == 0) {
      slot.row = row;
      slot.done = 0;
    }
    lock.unlock();
    decodeTile(static_cast<int32_t>(row), column, data, slot);
    lock.lock();
    if (++slot.done == grid_.tilesAcross) changed_.notify_all();
    return true;
  }

  void decodeTile(int32_t row, int32_t column, TileDataSource& data, RowSlot& slot) {
    TileRuns& tile = slot.tiles[static_cast<size_t>(column)];
    Expected<Warning>& result = slot.results[static_cast<size_t>(column)];
    try {
      tile.start(column, grid_.tileSize);
      result = decode_(row, column, data, tile);
    } catch (const std::bad_alloc&) {
      result = fail(ErrorKind::OutOfMemory, tileName(grid_, row, column) + ": memory ran out decoding it");
    }
  }

  const TileGrid& grid_;
  const TileDecoding& decode_;
  const int64_t lastTile_;
  std::vector<std::unique_ptr<InputFile>> helperFiles_;
  std::vector<std::unique_ptr<TileDataSource>> sources_;  // the first reads the caller's file
  RowSlot slots_[2];  // a row's tiles are decoded while the row before is joined
  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  int64_t nextTile_ = 0;
  int64_t rowAsked_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> helpers_;  // last: they stop before what they use goes
};

// Tiles made as run images, read for joining and freed.
class SourcedRows final : public RowMaker {
 public:
  SourcedRows(const TileGrid& grid, const TileSource& source)
      : grid_(grid), source_(source), images_(static_cast<size_t>(grid.tilesAcross)),
        handles_(images_.size()) {}

  Expected<std::span<const TileRuns>> makeRow(int32_t row, LoadFeedback&) override {
    for (int32_t c = 0; c < grid_.tilesAcross; ++c) {
      auto tile = source_(row, c);
      if (!tile) return within(tileName(grid_, row, c), tile.error());
      images_[static_cast<size_t>(c)] = std::move(*tile);
      handles_[static_cast<size_t>(c)] = images_[static_cast<size_t>(c)].get();
    }
    const Status loaded = loadTileRow(handles_, grid_.tileSize, tiles_);
    for (UniqueRunImage& image : images_) image.reset();
    if (!loaded) return loaded.error();
    return std::span<const TileRuns>(tiles_);
  }

 private:
  const TileGrid& grid_;
  const TileSource& source_;
  std::vector<UniqueRunImage> images_;
  std::vector<HGLOBAL> handles_;
  std::vector<TileRuns> tiles_;
};

std::string lineFaultText(G4LineFault fault) {
  return fault == G4LineFault::TooManyChanges ? "has more changes than a line can hold"
                                              : "cannot be decoded (a bad code with no end of line after it)";
}

Warning damageWarning(const std::string& name, const G4TileDamage& damage, uint64_t available,
                      uint64_t declared) {
  const bool failedFirst =
      damage.failedLine >= 0 && (damage.dataEndLine < 0 || damage.failedLine < damage.dataEndLine);
  if (failedFirst) {
    const ErrorKind kind =
        damage.fault == G4LineFault::TooManyChanges ? ErrorKind::OverLimit : ErrorKind::Malformed;
    return fail(kind, name + ": line " + std::to_string(damage.failedLine) + " " +
                          lineFaultText(damage.fault) + "; it and the lines below are white");
  }
  if (damage.dataEndLine < 0) return std::nullopt;
  const std::string where = available < declared
                                ? "its data stop after " + groupedNumber(available) + " of the " +
                                      groupedNumber(declared) + " bytes its directory entry gives"
                                : "its coding runs past the end of the file";
  const std::string rest = damage.dataEndLine == 0
                               ? "the whole tile is white"
                               : "from line " + std::to_string(damage.dataEndLine) +
                                     " down it repeats the line above";
  return fail(ErrorKind::CutShort, name + " ends early: " + where + "; " + rest);
}

}  // namespace

Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, InputFile& file,
                                              const TileDecoding& decode, LoadFeedback& feedback,
                                              unsigned threads) {
  DecodedRows rows(grid, file, decode, threads);
  return joinRows(grid, rows, feedback);
}

Expected<UniqueRunImage> assembleTiledPicture(const TileGrid& grid, const TileSource& source,
                                              LoadFeedback& feedback) {
  SourcedRows rows(grid, source);
  return joinRows(grid, rows, feedback);
}

Expected<Warning> decodeCodedTile(const std::string& name, const CodedTile& coded, int32_t tileSize,
                                  BitOrder order, TileDataSource& data, TileRuns& tile) {
  if (!data.begin(coded.offset))
    return fail(ErrorKind::InputOutput, name + ": its data at byte " + groupedNumber(coded.offset) +
                                            " cannot be reached");
  auto damage = DecodeG4TileLines(data, tileSize, tileSize, order, tile);
  if (!damage) return within(name, damage.error());
  return damageWarning(name, *damage, data.bytesFrom(coded.offset), coded.declaredBytes);
}

}  // namespace quorlin
