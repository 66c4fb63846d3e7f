#include "quorlin/filters/tile_runs.h"

#include <algorithm>
#include <new>
#include <string>

namespace quorlin {

void TileRuns::start(int32_t column, int32_t tileSize) {
  column_ = column;
  size_ = tileSize;
  offset_ = column * tileSize;
  lineEnds_.resize(1);
  decoderBlockWords_ = 0;
  decoderBlocks_ = 1;
}

bool TileRuns::refuse(ErrorKind kind, const char* why) {
  refusal_ = fail(kind, why);
  return false;
}

bool TileRuns::acceptLine(std::span<const int32_t> changes) {
  try {
    uint32_t decoderPairs = 0;
    if (!addChanges(changes, decoderPairs))
      return refuse(ErrorKind::Malformed, "a line's changes are out of order");
    if (!countDecoderRecord(decoderPairs, static_cast<uint32_t>(changes.size()))) {
      lineEnds_.pop_back();
      return refuse(ErrorKind::OverLimit, "the lines need more run blocks than a run image lists");
    }
    return true;
  } catch (const std::bad_alloc&) {
    return refuse(ErrorKind::OutOfMemory, "memory ran out for the tile's runs");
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
  auto reader = RunImageReader::open(tile);
  if (!reader) return reader.error();
  if (reader->width() != size_) return fail(ErrorKind::Malformed, "tile image has the wrong width");
  bool inOrder = true;
  auto walked = reader->forEachLine([&](uint32_t y, std::span<const RunPair> runs) {
    if (y >= static_cast<uint32_t>(size_)) return false;
    inOrder = addLine(runs);
    return inOrder;
  });
  if (!walked) return walked.error();
  if (!inOrder) return fail(ErrorKind::Malformed, "runs out of order or outside the tile");
  if (lineCount() < size_) return fail(ErrorKind::CutShort, "tile image has too few lines");
  return ok();
}

Status loadTileRow(std::span<const HGLOBAL> images, int32_t tileSize, std::vector<TileRuns>& row) {
  row.resize(images.size());
  for (size_t c = 0; c < images.size(); ++c) {
    row[c].start(static_cast<int32_t>(c), tileSize);
    if (images[c] == 0) continue;
    if (auto read = row[c].load(images[c]); !read) return within("tile " + std::to_string(c), read.error());
  }
  return ok();
}

}  // namespace quorlin
