/*
 * Packs drawing commands as 32-bit words into a memory block that grows as needed. The constructor
 * allocates and locks the first step, and the block stays locked until finish, except while grow
 * reallocates it. Each command goes through add, which grows by one step once the free words fall
 * to the margin. After the first failed allocation, add ignores every later word, and finish
 * unlocks the block and hands it over, or frees it after a failure.
 */
#include "drawing_list_builder.h"

#include <array>
#include <cstring>

#include "quorlin/filters/byte_reader.h"

namespace quorlin::dbf {

namespace {

constexpr size_t WORD_BYTES = 4;
constexpr uint32_t HEADER_WORDS[] = {12, 0, 0};
constexpr uint32_t HEADER_TAIL_WORDS[] = {1, 0};

// The LOGFONTA's 60 bytes as the list stores them, field by field.
std::array<uint8_t, CMD_FONT_OPERANDS * WORD_BYTES> fontBytes(const LOGFONTA& font) {
  std::array<uint8_t, CMD_FONT_OPERANDS * WORD_BYTES> bytes{};
  const LONG longs[] = {font.lfHeight, font.lfWidth, font.lfEscapement, font.lfOrientation, font.lfWeight};
  // The five LONGs take bytes 0 to 19, the eight BYTE fields bytes 20 to 27, and the 32-character
  // face name bytes 28 to 59.
  for (size_t i = 0; i < std::size(longs); ++i) putU32(&bytes[i * WORD_BYTES], static_cast<uint32_t>(longs[i]));
  const BYTE flags[] = {font.lfItalic,        font.lfUnderline,     font.lfStrikeOut, font.lfCharSet,
                        font.lfOutPrecision,  font.lfClipPrecision, font.lfQuality,   font.lfPitchAndFamily};
  std::memcpy(&bytes[20], flags, sizeof flags);
  std::memcpy(&bytes[28], font.lfFaceName, sizeof font.lfFaceName);
  return bytes;
}

}  // namespace

DrawingListBuilder::DrawingListBuilder() {
  // One step is 8192 words, or 32768 bytes.
  block_ = allocateGlobal(size_t{DRAWING_LIST_STEP_WORDS} * WORD_BYTES, true);
  if (block_) lock_ = GlobalLockGuard(block_.get());
  // Sets failed_ when either the allocation or the lock fails; add then stores nothing.
  if (!lock_) {
    failed_ = true;
    return;
  }
  capacity_ = DRAWING_LIST_STEP_WORDS;
}

bool DrawingListBuilder::grow() {
  const uint32_t capacity = capacity_ + DRAWING_LIST_STEP_WORDS;
  lock_.unlock();  // a locked block cannot move
  // On failure the call returns 0 and the old block is still valid and still owned.
  const HGLOBAL grown = GlobalReAlloc(block_.get(), size_t{capacity} * WORD_BYTES, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (grown != 0 && grown != block_.get()) {
    // The old handle is released rather than freed, because the reallocation has already taken it
    // over.
    block_.release();
    block_.reset(grown);
  }
  // Relocked even after a failure so the builder keeps a lock on whichever block it owns;
  // capacity_ then stays unchanged.
  lock_ = GlobalLockGuard(block_.get());
  if (grown == 0 || !lock_) return false;
  capacity_ = capacity;
  return true;
}

void DrawingListBuilder::add(uint32_t word, uint32_t margin) {
  if (failed_) return;
  // Growth comes before the store. With capacity 8192 and 8188 used, 4 free words meet the margin,
  // so the block grows to 16384 first.
  if (capacity_ - used_ <= margin && !grow()) {
    failed_ = true;
    return;
  }
  putU32(lock_.data() + size_t{used_} * WORD_BYTES, word);
  ++used_;
}

void DrawingListBuilder::header(int32_t pageWidth, int32_t pageHeight) {
  add(CMD_HEADER);
  for (uint32_t word : HEADER_WORDS) add(word);
  add(pageWidth);
  add(pageHeight);
  for (uint32_t word : HEADER_TAIL_WORDS) add(word);
}

void DrawingListBuilder::color(uint32_t rgb) {
  add(CMD_COLOR);
  add(rgb, DRAWING_LIST_COLOR_MARGIN_WORDS);
}

void DrawingListBuilder::line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  add(CMD_LINE);
  for (int32_t word : {x1, y1, x2, y2}) add(word);
}

void DrawingListBuilder::fill(int32_t x, int32_t y, int32_t width, int32_t height) {
  add(CMD_FILL);
  for (int32_t word : {x, y, width, height}) add(word);
}

void DrawingListBuilder::font(const LOGFONTA& font) {
  add(CMD_FONT);
  const auto bytes = fontBytes(font);
  const ByteReader reader(bytes);
  for (size_t i = 0; i < CMD_FONT_OPERANDS; ++i) add(*reader.u32(i * WORD_BYTES));
}

void DrawingListBuilder::text(int32_t x, int32_t y, std::string_view text) {
  text = text.substr(0, DRAWING_LIST_MAX_TEXT_BYTES);
  // There is always one word beyond the text's bytes, so a NUL fits: 7 bytes take 2 words and 8
  // bytes take 3.
  const uint32_t words = static_cast<uint32_t>((text.size() + WORD_BYTES) / WORD_BYTES);
  add(CMD_TEXT);
  add(x);
  add(y);
  add(words);
  for (uint32_t w = 0; w < words; ++w) {
    uint32_t packed = 0;
    for (size_t b = 0; b < WORD_BYTES; ++b) {
      const size_t at = w * WORD_BYTES + b;
      // Byte b goes into bits 8b and up; positions past the text stay zero and end the string.
      if (at < text.size()) packed |= uint32_t{static_cast<uint8_t>(text[at])} << (8 * b);
    }
    add(packed);
  }
}

void DrawingListBuilder::end() { add(CMD_END); }

UniqueGlobal DrawingListBuilder::finish() {
  lock_.unlock();
  // After a failure the partial list is freed and an empty owner is returned.
  if (failed_) block_.reset();
  return std::move(block_);
}

}  // namespace quorlin::dbf
