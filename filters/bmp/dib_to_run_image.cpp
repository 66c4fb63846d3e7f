/*
 * Converts an uncompressed DIB of one bit per pixel into a run image. DibToRunImage checks the
 * layout and uses colour table entry 0 to decide which bit value is black. It walks the lines from
 * the top, calling noteColourChanges for each row's list of colour-change columns and
 * writeRunRecord to pack them into a record reserved from RunImageWriter. The columns vector is
 * reused for every line, so its storage is allocated once.
 */
#include "quorlin/bmp/dib_to_run_image.h"

#include <bit>
#include <cstring>

#include "quorlin/bmp/dib_header.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::bmp {
namespace {

constexpr uint8_t ALL_WHITE = 0x00;  // after the invert mask, set bits are black
constexpr uint8_t ALL_BLACK = 0xFF;

// Entry 0 pure white: set bits are black as stored; otherwise clear bits are.
uint8_t invertMaskFor(std::span<const uint8_t> dib, const DibHeader& header) {
  const size_t entry0 = DibColorTableOffset(header);
  // Three bytes are read at entry 0; checkBilevel has already ensured they lie inside the block.
  const bool white = dib[entry0] == 0xFF && dib[entry0 + 1] == 0xFF && dib[entry0 + 2] == 0xFF;
  // Every pixel byte is XORed with this mask, so afterwards a set bit is black either way.
  return white ? 0x00 : 0xFF;
}

// Skips whole 8-byte words that hold no change from `state`.
size_t skipUniformWords(const uint8_t* row, size_t at, size_t fullBytes, uint8_t invert, bool black) {
  uint64_t invert64 = 0, uniform = 0;
  std::memset(&invert64, invert, sizeof invert64);
  // After inversion, a word that matches this has no change inside it and starts in the current
  // colour, so no change falls on its first bit either.
  std::memset(&uniform, black ? ALL_BLACK : ALL_WHITE, sizeof uniform);
  // Only whole bytes within the width are skipped; a trailing partial byte always goes through the
  // byte loop, which masks it.
  while (at + 8 <= fullBytes) {
    uint64_t word;
    std::memcpy(&word, row + at, sizeof word);
    if ((word ^ invert64) != uniform) break;
    at += 8;
  }
  return at;
}

void writeRunRecord(uint16_t* record, const std::vector<uint16_t>& columns, uint32_t width) {
  // Columns alternate between a run's start and its end. An odd count means the last run reaches
  // the right edge, so it ends at `width`. For example, columns {3, 7, 12} with width 16 give {2,
  // 7, 3, 16, 12}: each pair is stored end first, then start.
  const size_t pairs = (columns.size() + 1) / 2;
  record[0] = static_cast<uint16_t>(pairs);
  for (size_t k = 0; k < pairs; ++k) {
    const size_t j = 2 * k;
    record[1 + 2 * k] = j + 1 < columns.size() ? columns[j + 1] : static_cast<uint16_t>(width);
    record[2 + 2 * k] = columns[j];
  }
}

Status checkBilevel(std::span<const uint8_t> dib, const DibHeader& header) {
  if (header.bitCount != 1 || header.compression != DIB_COMPRESSION_NONE)
    return fail(ErrorKind::Malformed, "not an uncompressed picture of one bit per pixel");
  // A negative width is refused as well, before it is cast to unsigned below.
  if (header.width < 0 || header.width > RUN_IMAGE_MAX_WIDTH) return fail(ErrorKind::OverLimit, "width out of run image range");
  if (DibColorCount(header) == 0 || DibColorTableOffset(header) + 3 > dib.size())
    return fail(ErrorKind::CutShort, "colour table missing");
  const uint64_t stride = DibRowStride(static_cast<uint32_t>(header.width), 1);
  const uint64_t start = DibPixelOffset(header);
  // Division keeps rows × stride from overflowing when checking that every row lies inside the
  // block.
  if (start > dib.size() || header.rows() > (dib.size() - start) / stride)
    return fail(ErrorKind::CutShort, "pixel rows reach past the end of the block");
  return ok();
}

}  // namespace

void noteColourChanges(const uint8_t* row, uint32_t width, uint8_t invert, std::vector<uint16_t>& columns) {
  columns.clear();
  const size_t fullBytes = width / 8;
  bool black = false;
  for (size_t at = 0; at * 8 < width;) {
    if (at < fullBytes) {
      // When nothing is skipped, the word at `at` holds a change, or fewer than 8 whole bytes
      // remain; that byte is then examined bit by bit.
      const size_t next = skipUniformWords(row, at, fullBytes, invert, black);
      if (next != at) {
        at = next;
        continue;
      }
    }
    const uint8_t bits = row[at] ^ invert;
    // A bit differs from the one before it (the previous byte's last bit for bit 7).
    uint8_t changes = static_cast<uint8_t>(bits ^ ((bits >> 1) | (black ? 0x80 : 0)));
    // This drops bits past the width. For width 13 at byte 1, 8 - 5 = 3 gives the mask 0xF8, which
    // keeps the five real pixels.
    if (at == fullBytes) changes &= static_cast<uint8_t>(0xFF << (8 - (width - at * 8)));
    while (changes != 0) {
      // The leftmost remaining change is the smallest column, so columns are pushed in increasing
      // order.
      const int bit = std::countl_zero(changes);
      columns.push_back(static_cast<uint16_t>(at * 8 + static_cast<size_t>(bit)));
      changes &= static_cast<uint8_t>(~(0x80u >> bit));
    }
    // The byte's last pixel becomes the colour that the next byte's first pixel is compared
    // against.
    black = (bits & 1) != 0;
    ++at;
  }
}

Expected<HGLOBAL> DibToRunImage(std::span<const uint8_t> dib) {
  const auto header = readDibHeader(dib);
  if (!header) return fail(ErrorKind::Malformed, "bitmap header unreadable");
  if (Status check = checkBilevel(dib, *header); !check) return check.error();

  const auto width = static_cast<uint32_t>(header->width);
  const uint32_t rows = header->rows();
  const uint64_t stride = DibRowStride(width, 1);
  const uint8_t* pixels = dib.data() + DibPixelOffset(*header);
  const uint8_t invert = invertMaskFor(dib, *header);
  const bool bottomUp = header->height > 0;

  RunImageWriter writer(header->width, static_cast<int32_t>(rows), block_rules::bmp, true);
  std::vector<uint16_t> columns;
  // A row has at most `width` changes, so the vector never grows after this.
  columns.reserve(width + 1);
  for (uint32_t line = 0; line < rows; ++line) {
    // In a bottom-up DIB the top line is the last stored row.
    const uint64_t stored = bottomUp ? rows - 1 - line : line;
    noteColourChanges(pixels + stored * stride, width, invert, columns);
    // One count word, then two words for each run.
    const auto words = static_cast<uint32_t>(1 + 2 * ((columns.size() + 1) / 2));
    uint16_t* record = writer.reserveRecord(words, static_cast<uint32_t>(columns.size()));
    if (!record) return fail(ErrorKind::OverLimit, "the run image cannot hold the picture");
    writeRunRecord(record, columns, width);
  }
  const HGLOBAL image = writer.finish();
  if (!image) return fail(ErrorKind::OutOfMemory, "out of memory for the run image");
  return image;
}

Expected<HGLOBAL> DibToRunImage(HGLOBAL dib) {
  GlobalLockGuard lock(dib);
  if (!lock) return fail(ErrorKind::Malformed, "the DIB block cannot be locked");
  return DibToRunImage(std::span<const uint8_t>(lock.bytes()));
}

}  // namespace quorlin::bmp
