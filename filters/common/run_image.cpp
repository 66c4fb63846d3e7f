/*
 * Builds, frees and opens run images. The writer keeps the header locked, plus one block at a
 * time, and appends records until the block rule or the block's remaining room forces a new block.
 * Any failure frees everything built so far. The reader first checks the header's signature, block
 * count, size and word counts, then copies the block list. It finds where each block's lines begin
 * by walking the record counts alone.
 */
#include "quorlin/filters/run_image.h"

#include <algorithm>
#include <cstring>

namespace quorlin {

RunImageWriter::RunImageWriter(int32_t width, int32_t height, BlockRule rule, bool zeroFillBlocks)
    : rule_(rule), zeroFill_(zeroFillBlocks) {
  // The header is zero-filled, so block entries not yet used start out as zeros.
  header_ = allocateGlobal(sizeof(RunImageHeader), true);
  if (header_) headerLock_ = GlobalLockGuard(header_.get());
  if (!headerLock_) {
    giveUp(ErrorKind::OutOfMemory, "memory ran out for the run image");
    return;
  }
  view_ = reinterpret_cast<RunImageHeader*>(headerLock_.data());
  view_->height = height;
  view_->width = width;
  view_->signature = RUN_IMAGE_SIGNATURE;
  if (!startBlock()) giveUp(ErrorKind::OutOfMemory, "memory ran out for the run image");
}

RunImageWriter::~RunImageWriter() {
  // A writer destroyed without finish() frees its blocks and header through giveUp. finish() sets
  // failed_, so an image already handed over is left alone.
  if (!failed_ && header_) giveUp(ErrorKind::Stopped, "the run image was left unfinished");
}

bool RunImageWriter::startBlock() {
  // This is checked before the previous block is closed, so a refusal leaves the current block's
  // entry and lock as they were.
  if (static_cast<size_t>(blockCount_) >= RUN_IMAGE_MAX_BLOCKS) return false;
  // Until now the previous block's entry held its capacity; it is replaced with the words actually
  // used.
  if (blockCount_ > 0) view_->blocks[blockCount_ - 1].wordCount = static_cast<int32_t>(wordsUsed_);
  blockLock_.unlock();
  UniqueGlobal block = allocateGlobal(RUN_BLOCK_BYTES, zeroFill_);
  if (!block) return false;
  GlobalLockGuard lock(block.get());
  if (!lock) return false;
  // While a block is filled its entry holds the block's capacity.
  view_->blocks[blockCount_].handle = block.release();
  view_->blocks[blockCount_].wordCount = static_cast<int32_t>(RUN_BLOCK_WORDS);
  // The header's block count rises only once the block is allocated and locked, so giveUp and
  // freeRunImage free exactly the listed handles.
  view_->blockCount = ++blockCount_;
  blockLock_ = std::move(lock);
  wordsUsed_ = 0;
  return true;
}

void RunImageWriter::giveUp(ErrorKind kind, const char* why) {
  failed_ = true;
  failureKind_ = kind;
  failureText_ = why;
  blockLock_.unlock();
  if (view_) {
    // The header's entries hold the block handles, not a UniqueGlobal, so each one is freed here
    // by hand before the header itself.
    for (int32_t i = 0; i < blockCount_; ++i) GlobalFree(view_->blocks[i].handle);
  }
  headerLock_.unlock();
  view_ = nullptr;
  header_.reset();
  blockCount_ = 0;
}

uint16_t* RunImageWriter::reserveRecord(uint32_t words, uint32_t measure) {
  if (failed_) return nullptr;
  // A record larger than a block can never be stored.
  if (words > RUN_BLOCK_WORDS) {
    giveUp(ErrorKind::OverLimit, "a line has more runs than a run block holds");
    return nullptr;
  }
  // The wordsUsed_ > 0 test means a block's first record always stays in that block. For example,
  // with 32760 words used, a 9-word record gives 32769 > 32768 and starts a new block even when
  // the rule would allow it.
  const bool full =
      wordsUsed_ > 0 && (rule_(wordsUsed_, measure) || wordsUsed_ + words > RUN_BLOCK_WORDS);
  if (full && !startBlock()) {
    // startBlock fails either for lack of header entries or for lack of memory; the block count
    // tells which.
    if (static_cast<size_t>(blockCount_) >= RUN_IMAGE_MAX_BLOCKS) {
      giveUp(ErrorKind::OverLimit, "the picture needs more run blocks than a run image lists");
      outOfBlocks_ = true;
    } else
      giveUp(ErrorKind::OutOfMemory, "memory ran out for the run image");
    return nullptr;
  }
  auto* at = reinterpret_cast<uint16_t*>(blockLock_.data()) + wordsUsed_;
  wordsUsed_ += words;
  ++lines_;
  return at;
}

std::span<uint16_t> RunImageWriter::spareWords() {
  if (failed_) return {};
  return {reinterpret_cast<uint16_t*>(blockLock_.data()) + wordsUsed_, RUN_BLOCK_WORDS - wordsUsed_};
}

bool RunImageWriter::storeRecord(const uint16_t* record, uint32_t words, uint32_t measure) {
  if (failed_) return false;
  const std::span<uint16_t> spare = spareWords();
  // Whether the caller wrote the record in the spare words is judged only by its address.
  const bool written = record == spare.data();
  if (written && words <= spare.size() && !(wordsUsed_ > 0 && rule_(wordsUsed_, measure))) {
    wordsUsed_ += words;
    ++lines_;
    return true;
  }
  if (written) {
    // The current block is unlocked when the next one starts.
    moving_.assign(record, record + words);
    record = moving_.data();
  }
  uint16_t* at = reserveRecord(words, measure);
  if (!at) return false;
  std::memcpy(at, record, size_t{words} * sizeof(uint16_t));
  return true;
}

bool RunImageWriter::appendLine(std::span<const RunPair> runs, uint32_t measure) {
  const auto words = static_cast<uint32_t>(1 + 2 * runs.size());
  uint16_t* at = reserveRecord(words, measure);
  if (!at) return false;
  at[0] = static_cast<uint16_t>(runs.size());
  if (!runs.empty()) std::memcpy(at + 1, runs.data(), runs.size() * sizeof(RunPair));
  return true;
}

HGLOBAL RunImageWriter::finish() {
  if (failed_) return 0;
  view_->blocks[blockCount_ - 1].wordCount = static_cast<int32_t>(wordsUsed_);
  blockLock_.unlock();
  headerLock_.unlock();
  view_ = nullptr;
  failed_ = true;  // nothing more may be written
  return header_.release();
}

void freeRunImage(HGLOBAL header) {
  if (header == 0) return;
  {
    GlobalLockGuard lock(header);
    // A header that cannot be locked, or is too short to hold the block list, is freed without its
    // blocks.
    if (lock && lock.size() >= sizeof(RunImageHeader)) {
      const auto* view = reinterpret_cast<const RunImageHeader*>(lock.data());
      int32_t count = view->blockCount;
      // The count is clamped to 0 through RUN_IMAGE_MAX_BLOCKS, so a damaged header never reads
      // past its block list.
      if (count < 0) count = 0;
      if (static_cast<size_t>(count) > RUN_IMAGE_MAX_BLOCKS) count = RUN_IMAGE_MAX_BLOCKS;
      for (int32_t i = 0; i < count; ++i) GlobalFree(view->blocks[i].handle);
    }
  }
  GlobalFree(header);
}

Expected<RunImageReader> RunImageReader::open(HGLOBAL header) {
  GlobalLockGuard lock(header);
  if (!lock) return fail(ErrorKind::Malformed, "run image header is not a live block");
  if (lock.size() < sizeof(RunImageHeader)) return fail(ErrorKind::Malformed, "run image header is too short");
  const auto* view = reinterpret_cast<const RunImageHeader*>(lock.data());
  if (view->signature != RUN_IMAGE_SIGNATURE) return fail(ErrorKind::Malformed, "run image signature is wrong");
  if (view->blockCount < 1 || static_cast<size_t>(view->blockCount) > RUN_IMAGE_MAX_BLOCKS)
    return fail(ErrorKind::Malformed, "run image block count is out of range");
  if (view->width < 0 || view->height < 0) return fail(ErrorKind::Malformed, "run image size is negative");
  RunImageReader reader;
  reader.width_ = view->width;
  reader.height_ = view->height;
  for (int32_t i = 0; i < view->blockCount; ++i) {
    const RunBlockEntry& entry = view->blocks[i];
    if (entry.wordCount < 0 || static_cast<uint32_t>(entry.wordCount) > RUN_BLOCK_WORDS)
      return fail(ErrorKind::Malformed, "run block word count is out of range");
    // Only the handles and word counts are copied; each block is locked only while it is being
    // read.
    reader.blocks_.push_back({entry.handle, static_cast<uint32_t>(entry.wordCount)});
  }
  return reader;
}

Expected<std::vector<uint32_t>> RunImageReader::firstLinesOfBlocks() const {
  std::vector<uint32_t> firsts;
  firsts.reserve(blocks_.size());
  uint32_t line = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    firsts.push_back(line);
    // Each block is walked on its own, starting from the line count so far. For example, if block
    // 0 holds 3 records, block 1's first line is 3. A malformed block fails here just as in a
    // whole walk.
    const Status walked = forEachRecordIn(b, b + 1, line, [&](uint32_t, std::span<const uint16_t>) {
      ++line;
      return true;
    });
    if (!walked) return walked.error();
  }
  return firsts;
}

}  // namespace quorlin
