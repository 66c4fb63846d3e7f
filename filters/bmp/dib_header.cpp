#include "quorlin/bmp/dib_header.h"

#include "quorlin/filters/byte_reader.h"

namespace quorlin::bmp {
namespace {

uint16_t colorsForBitCount(uint16_t bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

bool isBitFields(uint32_t compression) {
  return compression == COMPRESSION_BITFIELDS || compression == COMPRESSION_ALPHA_BITFIELDS;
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
    case COMPRESSION_NONE:
      return ok();
    case COMPRESSION_RLE8:
    case COMPRESSION_RLE4:
      if (header.bitCount != (header.compression == COMPRESSION_RLE8 ? 8 : 4))
        return fail(ErrorKind::Malformed, "run-length compression does not match the bit count");
      if (header.height < 0) return fail(ErrorKind::Malformed, "run-length pictures cannot be stored top-down");
      return ok();
    case COMPRESSION_BITFIELDS:
    case COMPRESSION_ALPHA_BITFIELDS:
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
  if (stride != 0 && rows > limit / stride) return std::nullopt;
  return stride * rows;
}

// Bytes the pixel data takes after the colour table, as far as the header
// tells, or an error when the picture cannot fit in `available` bytes.
Expected<uint64_t> pixelBytes(const DibHeader& header, uint64_t available) {
  const auto width = static_cast<uint32_t>(header.width);
  switch (header.compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_BITFIELDS:
    case COMPRESSION_ALPHA_BITFIELDS: {
      const auto bytes = boundedProduct(DibRowStride(width, header.bitCount), header.rows(), available);
      if (!bytes) return fail(ErrorKind::CutShort, "pixel rows reach past the end of the source");
      return *bytes;
    }
    case COMPRESSION_RLE8:
    case COMPRESSION_RLE4: {
      const auto rows = boundedProduct(DibRowStride(width, 8), header.rows(), MAX_EXPANDED_DIB_BYTES);
      if (!rows || *rows + INFO_HEADER_BYTES + 256 * 4 > MAX_EXPANDED_DIB_BYTES)
        return fail(ErrorKind::OverLimit, "run-length picture is too large to expand");
      return uint64_t{0};  // the codes are read as far as they go
    }
    default:
      return uint64_t{header.imageSize};
  }
}

}  // namespace

std::optional<DibHeader> readDibHeader(std::span<const uint8_t> dib) {
  const ByteReader in(dib);
  DibHeader header;
  const auto size = in.u32(0);
  if (!size) return std::nullopt;
  header.size = *size;
  if (header.size == CORE_HEADER_BYTES) {
    const auto width = in.u16(4), height = in.u16(6), planes = in.u16(8), bits = in.u16(10);
    if (!width || !height || !planes || !bits) return std::nullopt;
    header.width = *width;
    header.height = *height;
    header.planes = *planes;
    header.bitCount = *bits;
    return header;
  }
  if (header.size < INFO_HEADER_BYTES) return std::nullopt;
  const auto width = in.i32(4), height = in.i32(8);
  const auto planes = in.u16(12), bits = in.u16(14);
  const auto compression = in.u32(16), imageSize = in.u32(20), colorsUsed = in.u32(32);
  if (!width || !height || !planes || !bits || !compression || !imageSize || !colorsUsed)
    return std::nullopt;
  header.width = *width;
  header.height = *height;
  header.planes = *planes;
  header.bitCount = *bits;
  header.compression = *compression;
  header.imageSize = *imageSize;
  header.colorsUsed = *colorsUsed;
  return header;
}

uint16_t DibColorCount(const DibHeader& header) {
  if (!header.isCore() && header.colorsUsed != 0) return static_cast<uint16_t>(header.colorsUsed);
  return colorsForBitCount(header.bitCount);
}

uint32_t DibColorTableSize(const DibHeader& header) {
  return uint32_t{DibColorCount(header)} * (header.isCore() ? 3u : 4u);
}

uint32_t DibColorTableOffset(const DibHeader& header) {
  // A 40-byte header keeps its colour masks behind it; longer headers hold them.
  if (header.size == INFO_HEADER_BYTES && isBitFields(header.compression))
    return header.size + (header.compression == COMPRESSION_BITFIELDS ? 12u : 16u);
  return header.size;
}

uint64_t DibPixelOffset(const DibHeader& header) {
  return uint64_t{DibColorTableOffset(header)} + DibColorTableSize(header);
}

uint64_t DibRowStride(uint32_t width, uint32_t bitCount) {
  return (uint64_t{width} * bitCount + 31) / 32 * 4;
}

Status checkDibLayout(const DibHeader& header, uint64_t available) {
  if (header.planes != 1) return fail(ErrorKind::Malformed, "the picture must have one plane");
  if (!validBitCount(header)) return fail(ErrorKind::Malformed, "unsupported bit count");
  if (header.width <= 0) return fail(ErrorKind::Malformed, "width must be positive");
  if (header.height == 0 || header.height == INT32_MIN) return fail(ErrorKind::Malformed, "height is out of range");
  if (header.bitCount == 1 && header.width > RUN_IMAGE_MAX_WIDTH)
    return fail(ErrorKind::OverLimit, "a bilevel picture is wider than a run image can hold");
  if (!header.isCore() && header.colorsUsed > 0xFFFF) return fail(ErrorKind::Malformed, "colours-used field is out of range");
  if (Status compression = checkCompression(header); !compression) return compression;
  const auto pixels = pixelBytes(header, available);
  if (!pixels) return pixels.error();
  // Each term is below 2^36, so the sum cannot overflow.
  if (DibPixelOffset(header) + *pixels > available)
    return fail(ErrorKind::CutShort, "header, colour table or pixel rows reach past the end of the source");
  return ok();
}

}  // namespace quorlin::bmp
