/*
 * Reads and checks the header of a packed DIB and works out where its parts lie. readDibHeader
 * takes a 12-byte core header or a 40-byte-or-larger info header through bounds-checked reads
 * without judging the values; checkDib judges them against the bytes available, and readCheckedDib
 * runs both in that order. The offset helpers share one layout: header, masks when they follow it,
 * colour table, then rows padded to four bytes; writeDibInfoHeader writes the 40-byte form back.
 */
#include "quorlin/filters/dib_header.h"

#include <optional>
#include <string>

#include "quorlin/filters/byte_reader.h"

namespace quorlin {
namespace {

// Three u32 masks follow a header too small to hold them; the alpha form adds a fourth.
constexpr uint32_t MASK_BYTES = 12;
constexpr uint32_t ALPHA_MASK_BYTES = 16;

// Table entries implied when colorsUsed is 0; 16, 24 and 32 bits have none.
uint16_t colorsForBitCount(uint16_t bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

bool validBitCount(const DibHeader& header) {
  switch (header.bitCount) {
    case 1: case 4: case 8: case 24: return true;
    case 16: case 32: return !header.isCore();
    default: return false;
  }
}

Status checkCompression(const DibHeader& header) {
  switch (header.compression) {
    case DIB_COMPRESSION_NONE:
      return ok();
    case DIB_COMPRESSION_RLE8:
    case DIB_COMPRESSION_RLE4:
      // RLE8 must be 8 bits and RLE4 4 bits, and run-length rows are accepted bottom-up only.
      if (header.bitCount != (header.compression == DIB_COMPRESSION_RLE8 ? 8 : 4))
        return fail(ErrorKind::Malformed, "run-length compression does not match the bit count");
      if (header.topDown()) return fail(ErrorKind::Malformed, "run-length pictures cannot be stored top-down");
      return ok();
    case DIB_COMPRESSION_BITFIELDS:
    case DIB_COMPRESSION_ALPHA_BITFIELDS:
      if (header.bitCount != 16 && header.bitCount != 32)
        return fail(ErrorKind::Malformed, "bit-field compression needs 16 or 32 bits per pixel");
      return ok();
    default:
      // Other codings are passed on undecoded, but a bilevel page is scanned
      // as plain rows, so it cannot carry one.
      if (header.bitCount == 1) return fail(ErrorKind::Malformed, "a bilevel picture must be uncompressed");
      return ok();
  }
}

// stride × rows, or nothing when it exceeds `limit`; checked before multiplying.
std::optional<uint64_t> boundedProduct(uint64_t stride, uint64_t rows, uint64_t limit) {
  // e.g. limit 100, stride 8, rows 13: 100 / 8 is 12, below 13, so nothing; a zero stride gives 0.
  if (stride != 0 && rows > limit / stride) return std::nullopt;
  return stride * rows;
}

// Bytes the pixel data take after the colour table, as far as the header
// tells: every row, none for run-length codes (read as far as they go), the
// image size for other codings. Nothing when rows would not fit `limit`.
std::optional<uint64_t> pixelBytes(const DibHeader& header, uint64_t limit) {
  switch (header.compression) {
    case DIB_COMPRESSION_NONE:
    case DIB_COMPRESSION_BITFIELDS:
    case DIB_COMPRESSION_ALPHA_BITFIELDS:
      return boundedProduct(DibRowStride(static_cast<uint32_t>(header.width), header.bitCount),
                            header.rows(), limit);
    case DIB_COMPRESSION_RLE8:
    case DIB_COMPRESSION_RLE4:
      return uint64_t{0};
    default:
      return uint64_t{header.imageSize};
  }
}

}  // namespace

Expected<DibHeader> readDibHeader(std::span<const uint8_t> dib) {
  const ByteReader in(dib);
  DibHeader header;
  const auto size = in.u32(0);
  // Each read is empty when the span ends first, reported as a cut-short header; the values
  // themselves are not judged here.
  if (!size) return fail(ErrorKind::CutShort, "the bitmap header is cut short");
  header.size = *size;
  // Core fields are u16, so a core header's width and height are never negative.
  if (header.size == DIB_CORE_HEADER_BYTES) {
    const auto width = in.u16(4), height = in.u16(6), planes = in.u16(8), bits = in.u16(10);
    if (!width || !height || !planes || !bits) return fail(ErrorKind::CutShort, "the bitmap header is cut short");
    header.width = *width;
    header.height = *height;
    header.planes = *planes;
    header.bitCount = *bits;
    return header;
  }
  // Sizes between 12 and 40 match neither form; any size from 40 up is read as an info header, and
  // bytes past offset 36 are not read here.
  if (header.size < DIB_INFO_HEADER_BYTES)
    return fail(ErrorKind::Malformed, "a bitmap header of " + std::to_string(header.size) + " bytes is of no known kind");
  const auto width = in.i32(4), height = in.i32(8);
  const auto planes = in.u16(12), bits = in.u16(14);
  const auto compression = in.u32(16), imageSize = in.u32(20), colorsUsed = in.u32(32);
  const auto xPixels = in.i32(24), yPixels = in.i32(28);
  // Every field through colorsUsed must be present, so a block under 36 bytes fails here even when
  // its size field says 40 or more.
  if (!width || !height || !planes || !bits || !compression || !imageSize || !xPixels || !yPixels || !colorsUsed)
    return fail(ErrorKind::CutShort, "the bitmap header is cut short");
  header.width = *width;
  header.height = *height;
  header.planes = *planes;
  header.bitCount = *bits;
  header.compression = *compression;
  header.imageSize = *imageSize;
  header.xPixelsPerMetre = *xPixels;
  header.yPixelsPerMetre = *yPixels;
  header.colorsUsed = *colorsUsed;
  return header;
}

// Always writes a size of 40 whatever header.size is, and 0 for the last field; out needs 40
// bytes.
void writeDibInfoHeader(uint8_t* out, const DibHeader& header) {
  putU32(out, DIB_INFO_HEADER_BYTES);
  putU32(out + 4, static_cast<uint32_t>(header.width));
  putU32(out + 8, static_cast<uint32_t>(header.height));
  putU16(out + 12, header.planes);
  putU16(out + 14, header.bitCount);
  putU32(out + 16, header.compression);
  putU32(out + 20, header.imageSize);
  putU32(out + 24, static_cast<uint32_t>(header.xPixelsPerMetre));
  putU32(out + 28, static_cast<uint32_t>(header.yPixelsPerMetre));
  putU32(out + 32, header.colorsUsed);
  putU32(out + 36, 0);
}

uint16_t DibColorCount(const DibHeader& header) {
  // colorsUsed wins when non-zero, except in core headers: 8 bits with colorsUsed 16 gives 16
  // entries. checkDib refuses values over 0xFFFF, so the cast does not cut them.
  if (!header.isCore() && header.colorsUsed != 0) return static_cast<uint16_t>(header.colorsUsed);
  return colorsForBitCount(header.bitCount);
}

uint32_t DibColorTableSize(const DibHeader& header) {
  // Core entries are 3 bytes, info entries 4: 256 x 4 = 1024 for an 8-bit info header.
  return uint32_t{DibColorCount(header)} * (header.isCore() ? 3u : 4u);
}

uint32_t DibMaskOffset(const DibHeader& header) {
  // Headers at least DIB_MASKS_INSIDE_HEADER_BYTES long hold the masks at offset 40; shorter ones
  // have them right after the header.
  return header.size < DIB_MASKS_INSIDE_HEADER_BYTES ? header.size : DIB_INFO_HEADER_BYTES;
}

uint32_t DibColorTableOffset(const DibHeader& header) {
  // A 40-byte header with BITFIELDS puts the table at 52, with ALPHA_BITFIELDS at 56.
  if (!header.hasMasks() || header.size >= DIB_MASKS_INSIDE_HEADER_BYTES) return header.size;
  return header.size + (header.compression == DIB_COMPRESSION_BITFIELDS ? MASK_BYTES : ALPHA_MASK_BYTES);
}

uint64_t DibPixelOffset(const DibHeader& header) {
  return uint64_t{DibColorTableOffset(header)} + DibColorTableSize(header);
}

uint64_t DibRowStride(uint32_t width, uint32_t bitCount) {
  // Rows pad to whole 32-bit words: width 7 at 8 bits is (56 + 31) / 32 * 4 = 8 bytes, computed in
  // 64 bits.
  return (uint64_t{width} * bitCount + 31) / 32 * 4;
}

std::array<uint32_t, 3> DibColorMasks(std::span<const uint8_t> dib, const DibHeader& header) {
  // Without masks, 16 bits means 5-5-5 and other depths 8-8-8; masks past the end of the span read
  // as 0.
  if (!header.hasMasks()) {
    if (header.bitCount == 16) return {0x7C00, 0x03E0, 0x001F};
    return {0xFF0000, 0x00FF00, 0x0000FF};
  }
  const ByteReader in(dib);
  const uint32_t at = DibMaskOffset(header);
  return {in.u32(at).value_or(0), in.u32(at + 4).value_or(0), in.u32(at + 8).value_or(0)};
}

Status checkDib(const DibHeader& header, uint64_t available) {
  // The checks run in a fixed order, so a DIB with several faults reports the first; the
  // compression checks come before pixelBytes relies on the coding.
  if (header.planes != 1)
    return fail(ErrorKind::Malformed, "the picture has " + groupedNumber(header.planes) + " planes, not 1");
  if (!validBitCount(header))
    return fail(ErrorKind::Malformed, groupedNumber(header.bitCount) + " bits a pixel are not read");
  if (header.width <= 0) return fail(ErrorKind::Malformed, "the width " + std::to_string(header.width) + " is not positive");
  if (header.height == 0) return fail(ErrorKind::Malformed, "the height is 0");
  if (header.width > DIB_MAX_SIDE || header.rows() > static_cast<uint32_t>(DIB_MAX_SIDE))
    return fail(ErrorKind::OverLimit, "a picture of " + groupedNumber(static_cast<uint32_t>(header.width)) + " x " +
                                          groupedNumber(header.rows()) + " is larger than " + groupedNumber(DIB_MAX_SIDE) + " a side");
  if (!header.isCore() && header.colorsUsed > 0xFFFF)
    return fail(ErrorKind::Malformed, "the colours-used field " + groupedNumber(header.colorsUsed) + " is out of range");
  if (Status compression = checkCompression(header); !compression) return compression;
  // The limit is the byte count itself, so a row product too large to fit is refused before the
  // sum; run-length DIBs only need header and table to fit.
  const auto pixels = pixelBytes(header, available);
  // Each term is below 2^36, so the sum cannot overflow.
  if (!pixels || DibPixelOffset(header) + *pixels > available)
    return fail(ErrorKind::CutShort, "the header, colour table or pixel rows reach past the " +
                                         groupedNumber(available) + " bytes there are");
  return ok();
}

Expected<DibHeader> readCheckedDib(std::span<const uint8_t> dib) {
  // Returns the header only when checkDib passes it against the whole span's length.
  auto header = readDibHeader(dib);
  if (!header) return header;
  if (Status checked = checkDib(*header, dib.size()); !checked) return checked.error();
  return header;
}

}  // namespace quorlin
