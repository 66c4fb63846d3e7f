// The bitmap header of a packed device-independent bitmap (DIB) and the rules
// that locate its colour table and pixel rows. A BMP file is a 14-byte file
// header followed by exactly such a DIB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "quorlin/filters/expected.h"

namespace quorlin::bmp {

constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t CORE_HEADER_BYTES = 12;  // OS/2 1.x header, 3-byte colour entries
constexpr uint32_t INFO_HEADER_BYTES = 40;  // and every longer header, 4-byte entries

constexpr uint32_t COMPRESSION_NONE = 0;
constexpr uint32_t COMPRESSION_RLE8 = 1;
constexpr uint32_t COMPRESSION_RLE4 = 2;
constexpr uint32_t COMPRESSION_BITFIELDS = 3;
constexpr uint32_t COMPRESSION_ALPHA_BITFIELDS = 6;

// Run positions of a run image are 16-bit numbers.
constexpr int32_t RUN_IMAGE_MAX_WIDTH = 32767;
// Largest 8-bit picture decoded from run-length data: the file does not bound it.
constexpr uint64_t MAX_EXPANDED_DIB_BYTES = 256ull << 20;

// The fields of a core or info header, widened to one shape.
struct DibHeader {
  uint32_t size = 0;  // bytes of the header as stored
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  uint32_t colorsUsed = 0;

  bool isCore() const { return size == CORE_HEADER_BYTES; }
  uint32_t rows() const { return height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height); }
};

// Reads the header at the start of `dib`: a 12-byte core header or an info
// header of 40 bytes or more. Nothing when the size is another value or the
// bytes end before the fields.
std::optional<DibHeader> readDibHeader(std::span<const uint8_t> dib);

// Entries of the colour table: the colours-used field when nonzero (info
// headers), else 2, 16 or 256 for 1, 4 or 8 bits per pixel, else 0; as a
// 16-bit number.
uint16_t DibColorCount(const DibHeader& header);
// Bytes of the colour table: 3 per entry after a core header, 4 after any other.
uint32_t DibColorTableSize(const DibHeader& header);
// Where the colour table starts, counted from the header's first byte: after
// the header and, for a 40-byte header with bit-field compression, its masks.
uint32_t DibColorTableOffset(const DibHeader& header);
// Where the pixel rows start: right after the colour table.
uint64_t DibPixelOffset(const DibHeader& header);
// Bytes of one stored row, padded to a multiple of 4.
uint64_t DibRowStride(uint32_t width, uint32_t bitCount);

// Checks that a header describes a picture this filter hands over, and that
// the `available` bytes from the header's first byte hold all of it: header,
// colour table and, for uncompressed pictures, every row. Reasons name the fault.
Status checkDibLayout(const DibHeader& header, uint64_t available);

}  // namespace quorlin::bmp
