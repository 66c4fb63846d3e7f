#include "quorlin/filters/tiled_assembly.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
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
  // The row's tiles, one a column; warnings of damaged tiles go to `feedback`.
  // `meanwhile` runs on the calling thread while the row is made, before
  // anything of the row reaches `feedback`; its failure fails the row. The
  // tiles stay valid while the next row is made.
  virtual Expected<std::span<const TileRuns>> makeRow(int32_t row, LoadFeedback& feedback,
                                                      const std::function<Status()>& meanwhile) = 0;
};

// The one assembly loop: rows made, joined in order, progress after each.
// Each row is joined while the next is made.
Expected<UniqueRunImage> joinRows(const TileGrid& grid, RowMaker& rows, LoadFeedback& feedback) {
  TileJoiner joiner(grid);
  std::span<const TileRuns> made;
  int32_t madeRow = -1;
  const std::function<Status()> joinMade = [&]() -> Status {
    if (madeRow < 0) return ok();
    if (auto joined = joiner.appendRow(made); !joined) return joined;
    if (!feedback.report(static_cast<int32_t>(int64_t{100} * madeRow / grid.tilesDown))) return stoppedByCaller();
    return ok();
  };
  for (int32_t r = 0; r < grid.tilesDown; ++r) {
    auto tiles = rows.makeRow(r, feedback, joinMade);
    if (!tiles) return tiles.error();
    made = *tiles;
    madeRow = r;
  }
  if (Status joined = joinMade(); !joined) return joined.error();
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

// Decodes the tiles of one row at a time: the calling thread and its
// helpers take the row's columns one by one, each reading the file through
// its own source. Helpers whose file cannot be opened again are left out.
class DecodedRows final : public RowMaker {
 public:
  DecodedRows(const TileGrid& grid, InputFile& file, const TileDecoding& decode, unsigned threads)
      : grid_(grid), decode_(decode),
        tiles_{std::vector<TileRuns>(static_cast<size_t>(grid.tilesAcross)),
               std::vector<TileRuns>(static_cast<size_t>(grid.tilesAcross))},
        results_(static_cast<size_t>(grid.tilesAcross), Warning{}) {
    sources_.push_back(std::make_unique<TileDataSource>(file));
    for (unsigned k = 1; k < decodingThreads(threads, grid.tilesAcross); ++k) {
      auto copy = file.reopen();
      if (!copy) break;
      helperFiles_.push_back(std::make_unique<InputFile>(std::move(*copy)));
      sources_.push_back(std::make_unique<TileDataSource>(*helperFiles_.back()));
    }
  }

  // The helpers start on the row while the calling thread runs `meanwhile`.
  Expected<std::span<const TileRuns>> makeRow(int32_t row, LoadFeedback& feedback,
                                              const std::function<Status()>& meanwhile) override {
    std::vector<TileRuns>& tiles = tiles_[static_cast<size_t>(row % 2)];
    nextColumn_ = 0;
    Status before = ok();
    {
      std::vector<std::jthread> helpers;
      for (size_t k = 1; k < sources_.size(); ++k) {
        try {
          helpers.emplace_back([this, row, k, &tiles] { takeColumns(row, *sources_[k], tiles); });
        } catch (const std::system_error&) {
          break;  // the calling thread takes what the helper would have
        }
      }
      before = meanwhile();
      if (!before) nextColumn_ = grid_.tilesAcross;  // no column more is started
      takeColumns(row, *sources_[0], tiles);
    }  // the helpers are joined here
    if (!before) return before.error();
    for (const Expected<Warning>& result : results_)
      if (!result) return result.error();
    for (const Expected<Warning>& result : results_)
      if (*result) feedback.warn(**result);
    return std::span<const TileRuns>(tiles);
  }

 private:
  void takeColumns(int32_t row, TileDataSource& data, std::vector<TileRuns>& tiles) {
    for (int32_t c = nextColumn_++; c < grid_.tilesAcross; c = nextColumn_++) {
      TileRuns& tile = tiles[static_cast<size_t>(c)];
      Expected<Warning>& result = results_[static_cast<size_t>(c)];
      try {
        tile.start(c, grid_.tileSize);
        result = decode_(row, c, data, tile);
      } catch (const std::bad_alloc&) {
        result = fail(ErrorKind::OutOfMemory, tileName(grid_, row, c) + ": memory ran out decoding it");
      }
    }
  }

  const TileGrid& grid_;
  const TileDecoding& decode_;
  std::vector<std::unique_ptr<InputFile>> helperFiles_;
  std::vector<std::unique_ptr<TileDataSource>> sources_;  // the first reads the caller's file
  std::vector<TileRuns> tiles_[2];  // a row's tiles are made while the row before is joined
  std::vector<Expected<Warning>> results_;
  std::atomic<int32_t> nextColumn_{0};
};

// Tiles made as run images, read for joining and freed.
class SourcedRows final : public RowMaker {
 public:
  SourcedRows(const TileGrid& grid, const TileSource& source)
      : grid_(grid), source_(source), images_(static_cast<size_t>(grid.tilesAcross)),
        handles_(images_.size()) {}

  Expected<std::span<const TileRuns>> makeRow(int32_t row, LoadFeedback&,
                                              const std::function<Status()>& meanwhile) override {
    if (Status before = meanwhile(); !before) return before.error();  // the row before uses tiles_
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
