/*
 * Expands BMP run-length pixel data (RLE8 or RLE4) into an uncompressed DIB of 8 bits per pixel.
 * ExpandRunLengthDib checks the header and layout and allocates one block holding a header, a
 * 256-entry colour table and the rows. It writes the header, copies the table, and then runs a
 * RunLengthDecoder over the codes from the pixel offset. The decoder writes indexes at a pen
 * position and notes where the codes ran out or spilled past the picture. damage() then turns
 * those notes into the optional warning.
 */
#include "quorlin/bmp/run_length.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "quorlin/bmp/dib_header.h"
#include "quorlin/filters/byte_reader.h"

namespace quorlin::bmp {
namespace {

constexpr uint32_t EXPANDED_TABLE_ENTRIES = 256;
constexpr uint8_t ESCAPE_END_OF_LINE = 0;
constexpr uint8_t ESCAPE_END_OF_BITMAP = 1;
constexpr uint8_t ESCAPE_DELTA = 2;

// Per-call decoding state: the code reader and the pen position (x from the
// left, y from the bottom row).
class RunLengthDecoder {
 public:
  RunLengthDecoder(std::span<const uint8_t> codes, bool fourBit, uint8_t* rows, uint64_t stride,
                   uint32_t width, uint32_t height)
      : codes_(codes), fourBit_(fourBit), rows_(rows), stride_(stride), width_(width), height_(height) {}

  void run() {
    // The loop also ends once an end-of-line or delta moves the pen past the last row, so any
    // codes after that are dropped.
    while (y_ < height_) {
      const auto count = codes_.u8(at_), value = codes_.u8(at_ + 1);
      // A missing byte of a code pair means the data ended before end-of-bitmap; the row reached
      // is recorded for the warning.
      if (!count || !value) return endEarly();
      at_ += 2;
      // A nonzero count is an encoded run; a zero count makes the second byte an escape.
      if (*count > 0) {
        putRepeated(*count, *value);
      } else if (*value == ESCAPE_END_OF_LINE) {
        x_ = 0;
        ++y_;
      } else if (*value == ESCAPE_END_OF_BITMAP) {
        // End-of-bitmap ends decoding without recording an early end.
        return;
      } else if (*value == ESCAPE_DELTA) {
        const auto dx = codes_.u8(at_), dy = codes_.u8(at_ + 1);
        if (!dx || !dy) return endEarly();
        at_ += 2;
        // A delta may move x past the width, which drops later pixels in that row, or move y past
        // the last row, which ends the loop.
        x_ += *dx;
        y_ += *dy;
      } else if (!putAbsolute(*value)) {
        return endEarly();
      }
    }
  }

  // What the codes did that the picture cannot show, if anything.
  Warning damage() const {
    // Running out is reported in preference to dropped pixels when both happened.
    if (endedAtRow_ >= 0)
      return fail(ErrorKind::CutShort, "the run-length codes end in row " + std::to_string(endedAtRow_) +
                                           " of " + std::to_string(height_) +
                                           ", before the end-of-bitmap code; the rest is colour 0");
    if (droppedPixels_)
      return fail(ErrorKind::Malformed,
                  "run-length codes reach past the picture's edge; what lies outside is dropped");
    return std::nullopt;
  }

 private:
  void endEarly() { endedAtRow_ = static_cast<int64_t>(y_); }

  void put(uint8_t index) {
    // y counts from the bottom and the output rows are bottom-up, so row y is stored y strides in;
    // the loop in run keeps y below the height.
    if (x_ < width_) rows_[y_ * stride_ + x_] = index;
    else droppedPixels_ = true;
    ++x_;
  }

  void putRepeated(uint32_t count, uint8_t value) {
    if (!fourBit_) {
      // The fill is clamped to the width. With width 10, x 8 and count 5, only 2 bytes are
      // written, the drop is noted, and x becomes 13.
      if (x_ < width_) std::memset(rows_ + y_ * stride_ + x_, value, std::min<uint64_t>(count, width_ - x_));
      if (x_ + count > width_) droppedPixels_ = true;
      x_ += count;
      return;
    }
    // RLE4 runs alternate the two nibbles: count 5 with value 0x3A gives 3, A, 3, A, 3.
    for (uint32_t i = 0; i < count; ++i) put(i % 2 == 0 ? value >> 4 : value & 0x0F);
  }

  // `count` literal pixels, their bytes padded to a 16-bit boundary.
  bool putAbsolute(uint32_t count) {
    // RLE4 literals hold two pixels per byte, so 5 pixels take 3 bytes.
    const uint64_t bytes = fourBit_ ? (count + 1) / 2 : count;
    const auto literal = codes_.span(at_, bytes);
    // A literal reaching past the codes ends decoding early, and none of its pixels are written.
    if (!literal) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t byte = (*literal)[fourBit_ ? i / 2 : i];
      put(!fourBit_ ? byte : i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    }
    // With 3 literal bytes, the reader advances 4 to keep the 16-bit alignment.
    at_ += bytes + bytes % 2;
    return true;
  }

  ByteReader codes_;
  size_t at_ = 0;
  bool fourBit_;
  uint8_t* rows_;
  uint64_t stride_;
  uint64_t width_;
  uint64_t height_;
  uint64_t x_ = 0;  // may run past the width: such pixels are dropped
  uint64_t y_ = 0;
  int64_t endedAtRow_ = -1;  // the row being coded when the codes ran out
  bool droppedPixels_ = false;
};

void writeExpandedHeader(uint8_t* out, const DibHeader& source, uint32_t imageSize) {
  DibHeader expanded;  // resolutions, colours used and colours important stay 0
  expanded.width = source.width;
  expanded.height = source.height;
  expanded.planes = 1;
  expanded.bitCount = 8;
  expanded.compression = DIB_COMPRESSION_NONE;
  expanded.imageSize = imageSize;
  writeDibInfoHeader(out, expanded);
}

void copyColourTable(uint8_t* out, std::span<const uint8_t> dib, const DibHeader& source) {
  // At most 256 entries are copied, 4 bytes each. Core headers are refused earlier, so entries are
  // always 4 bytes, and any entries beyond the source's count remain as allocated.
  const uint32_t entries = std::min<uint32_t>(DibColorCount(source), EXPANDED_TABLE_ENTRIES);
  std::memcpy(out, dib.data() + DibColorTableOffset(source), size_t{entries} * 4);
}

}  // namespace

Expected<UniqueGlobal> ExpandRunLengthDib(std::span<const uint8_t> dib, Warning* warning) {
  const auto source = readDibHeader(dib);
  // Run-length coding is accepted only after an info header, never after a core header.
  if (!source || source->isCore()) return fail(ErrorKind::Malformed, "not a run-length DIB");
  const bool fourBit = source->compression == DIB_COMPRESSION_RLE4;
  if (source->compression != DIB_COMPRESSION_RLE8 && !fourBit) return fail(ErrorKind::Malformed, "not a run-length DIB");
  if (Status layout = checkDibLayout(*source, dib.size()); !layout) return layout.error();

  const auto width = static_cast<uint32_t>(source->width);
  const uint64_t stride = DibRowStride(width, 8);
  // MAX_EXPANDED_DIB_BYTES is 256 MiB, so the size also fits the 32-bit field written below.
  const uint64_t imageSize = stride * source->rows();  // bounded by checkDibLayout
  const uint64_t tableEnd = DIB_INFO_HEADER_BYTES + EXPANDED_TABLE_ENTRIES * 4;
  UniqueGlobal block = allocateGlobal(tableEnd + imageSize, true);
  GlobalLockGuard lock(block.get());
  if (!lock) return fail(ErrorKind::OutOfMemory, "out of memory for the expanded picture");

  writeExpandedHeader(lock.data(), *source, static_cast<uint32_t>(imageSize));
  copyColourTable(lock.data() + DIB_INFO_HEADER_BYTES, dib, *source);
  // The codes run from the pixel offset to the end of the block; ByteReader bounds every read.
  RunLengthDecoder decoder(dib.subspan(DibPixelOffset(*source)), fourBit, lock.data() + tableEnd, stride,
                           width, source->rows());
  decoder.run();
  if (warning) *warning = decoder.damage();
  // The block is unlocked before it is handed back.
  lock.unlock();
  return block;
}

}  // namespace quorlin::bmp
