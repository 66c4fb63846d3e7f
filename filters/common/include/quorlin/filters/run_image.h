// The run image: a bilevel picture as, for each line from the top, its black
// runs as (end, start) pairs, in 64 KiB movable blocks listed by a header block.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin {

constexpr uint32_t RUN_IMAGE_SIGNATURE = 0xAA55CC77u;
constexpr size_t RUN_IMAGE_MAX_BLOCKS = 2049;
constexpr size_t RUN_BLOCK_BYTES = 65536;
constexpr uint32_t RUN_BLOCK_WORDS = RUN_BLOCK_BYTES / 2;
// Run positions are 16-bit numbers, so no line of a run image is wider.
constexpr int32_t RUN_IMAGE_MAX_WIDTH = 32767;
// Every record takes at least one word, so no run image holds more lines.
constexpr int64_t RUN_IMAGE_MAX_LINES = int64_t{RUN_IMAGE_MAX_BLOCKS} * RUN_BLOCK_WORDS;

struct RunBlockEntry {
  HGLOBAL handle;
  int32_t wordCount;
  uint8_t unused[8];
};
static_assert(sizeof(RunBlockEntry) == 16);

struct RunImageHeader {
  int32_t height;
  int32_t width;
  uint32_t signature;
  int32_t blockCount;
  RunBlockEntry blocks[RUN_IMAGE_MAX_BLOCKS];
};
static_assert(sizeof(RunImageHeader) == 32800);
static_assert(offsetof(RunImageHeader, width) == 4);
static_assert(offsetof(RunImageHeader, signature) == 8);
static_assert(offsetof(RunImageHeader, blockCount) == 12);
static_assert(offsetof(RunImageHeader, blocks) == 16);

// One black run as a line record stores it: the end (first pixel after the run) first.
struct RunPair {
  int16_t end;
  int16_t start;
};
static_assert(sizeof(RunPair) == 4);

// Decides before a line whether the current block is full: true starts a new
// block. `wordsUsed` is the block's words so far; `measure` is the writer's own
// count for the line (transition entries, pairs or noted changes).
using BlockRule = bool (*)(uint32_t wordsUsed, uint32_t measure);

namespace block_rules {
// Group 4 tile decoder; measure: entries of the line's change list, closing ones included.
inline bool tileDecoder(uint32_t used, uint32_t t) { return 2ull * (used + t) + 2 > 65536; }
// Joining of tiles; measure: pairs of the joined line.
inline bool joining(uint32_t used, uint32_t p) { return 2ull * (used + 2ull * p + 4) > 65536; }
// BMP plug-in; measure: run starts and ends noted on the line.
inline bool bmp(uint32_t used, uint32_t n) { return uint64_t{used} + n + 6 > 32768; }
}  // namespace block_rules

// Builds a run image. Any failure (memory, a 2050th block, a record that
// cannot fit a block) gives up the whole image: everything allocated for it
// is freed and every later call fails.
class RunImageWriter {
 public:
  RunImageWriter(int32_t width, int32_t height, BlockRule rule, bool zeroFillBlocks);
  ~RunImageWriter();
  RunImageWriter(const RunImageWriter&) = delete;
  RunImageWriter& operator=(const RunImageWriter&) = delete;

  bool ok() const { return !failed_; }
  // Whether the image was given up because it needed more blocks than its
  // header lists.
  bool outOfBlocks() const { return outOfBlocks_; }
  // Why the image was given up; meaningful once ok() is false and before finish().
  Error failure() const { return fail(failureKind_, failureText_); }

  // Room for one record of `words` words, after the block rule; null on failure.
  // The caller writes the record's words there.
  uint16_t* reserveRecord(uint32_t words, uint32_t measure);
  // The current block's words past its records: a record may be written
  // there before storeRecord decides where it goes. Empty once given up.
  std::span<uint16_t> spareWords();
  // Stores the record of `words` words at `record`, after the block rule: in
  // place when it was written at spareWords() and the rule keeps it in the
  // current block, otherwise copied to where reserveRecord puts it. False on
  // failure, as reserveRecord.
  bool storeRecord(const uint16_t* record, uint32_t words, uint32_t measure);
  // Writes a record of `runs` (ascending, as stored pairs).
  bool appendLine(std::span<const RunPair> runs, uint32_t measure);
  bool appendLine(std::span<const RunPair> runs) {
    return appendLine(runs, static_cast<uint32_t>(2 * runs.size()));
  }

  uint32_t linesWritten() const { return lines_; }
  int32_t blockCount() const { return blockCount_; }

  // Hands the image over (unlocked) and gives up ownership; 0 on failure.
  HGLOBAL finish();

 private:
  bool startBlock();
  void giveUp(ErrorKind kind, const char* why);

  BlockRule rule_;
  bool zeroFill_;
  bool failed_ = false;
  bool outOfBlocks_ = false;
  ErrorKind failureKind_ = ErrorKind::OutOfMemory;
  const char* failureText_ = "";
  UniqueGlobal header_;
  GlobalLockGuard headerLock_;
  GlobalLockGuard blockLock_;
  RunImageHeader* view_ = nullptr;
  int32_t blockCount_ = 0;
  uint32_t wordsUsed_ = 0;
  uint32_t lines_ = 0;
  std::vector<uint16_t> moving_;  // a record written at the spare words, on its way to the next block
};

// Frees a run image as one unit: each listed run block, then the header.
void freeRunImage(HGLOBAL header);

// Owns a whole run image: its run blocks and its header.
using UniqueRunImage = UniqueHandle<freeRunImage>;

// Walks a run image's lines across its blocks, checking every count against
// the blocks it reads, so a malformed image is reported, never overrun.
class RunImageReader {
 public:
  static Expected<RunImageReader> open(HGLOBAL header);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t blockCount() const { return static_cast<int32_t>(blocks_.size()); }

  // Calls visit(lineIndex, std::span<const RunPair>) for each stored record,
  // in order, until visit returns false; reports malformed records.
  template <class Visit>
  Status forEachLine(Visit&& visit) const;

  // Calls visit(lineIndex, std::span<const uint16_t>) for each stored record
  // with its pairs' words as stored, the end of each pair before its start,
  // read in place; otherwise as forEachLine.
  template <class Visit>
  Status forEachRecord(Visit&& visit) const {
    return forEachRecordIn(0, blocks_.size(), 0, visit);
  }

  // The index of the line each block's first record holds, found by walking
  // the record counts alone, so that parts of the image can be read apart.
  Expected<std::vector<uint32_t>> firstLinesOfBlocks() const;

  // As forEachRecord, over blocks firstBlock to endBlock − 1, the first of
  // which starts at line `firstLine`.
  template <class Visit>
  Status forEachRecordIn(size_t firstBlock, size_t endBlock, uint32_t firstLine, Visit&& visit) const;

 private:
  struct Block {
    HGLOBAL handle;
    uint32_t wordCount;
  };
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<Block> blocks_;
};

template <class Visit>
Status RunImageReader::forEachRecordIn(size_t firstBlock, size_t endBlock, uint32_t firstLine,
                                       Visit&& visit) const {
  uint32_t line = firstLine;
  for (size_t b = firstBlock; b < std::min(endBlock, blocks_.size()); ++b) {
    const Block& block = blocks_[b];
    GlobalLockGuard lock(block.handle);
    if (!lock || lock.size() < size_t{block.wordCount} * 2) return fail(ErrorKind::Malformed, "run block unreadable");
    const auto* words = reinterpret_cast<const uint16_t*>(lock.data());
    uint32_t at = 0;
    while (at < block.wordCount) {
      const uint32_t count = words[at];
      if (at + 1 + 2ull * count > block.wordCount) return fail(ErrorKind::Malformed, "line record overruns its block");
      if (!visit(line++, std::span<const uint16_t>(words + at + 1, 2 * count))) return ok();
      at += 1 + 2 * count;
    }
  }
  return ok();
}

template <class Visit>
Status RunImageReader::forEachLine(Visit&& visit) const {
  std::vector<RunPair> pairs;
  return forEachRecord([&](uint32_t line, std::span<const uint16_t> words) {
    pairs.resize(words.size() / 2);
    for (size_t k = 0; k < pairs.size(); ++k) {
      pairs[k].end = static_cast<int16_t>(words[2 * k]);
      pairs[k].start = static_cast<int16_t>(words[2 * k + 1]);
    }
    return visit(line, std::span<const RunPair>(pairs));
  });
}

}  // namespace quorlin
