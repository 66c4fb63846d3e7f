// The bitmap header of a packed device-independent bitmap (DIB) and the rules
// that locate its colour table, colour masks and pixel rows: the one checked
// reader and writer for every module that reads or makes DIBs (the BMP
// plug-in, the engine's colour renderer and quick views, the command-line
// host's encoders). A BMP file is a 14-byte file header followed by exactly
// such a DIB.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "quorlin/filters/expected.h"

namespace quorlin {

constexpr uint32_t DIB_FILE_HEADER_BYTES = 14;  // "BM", file size, pixel offset
constexpr uint32_t DIB_CORE_HEADER_BYTES = 12;  // OS/2 1.x header, 3-byte colour entries
constexpr uint32_t DIB_INFO_HEADER_BYTES = 40;  // and every longer header, 4-byte entries
// Headers at least this long hold the colour masks at byte 40; shorter ones
// are followed by them.
constexpr uint32_t DIB_MASKS_INSIDE_HEADER_BYTES = 52;

constexpr uint32_t DIB_COMPRESSION_NONE = 0;
constexpr uint32_t DIB_COMPRESSION_RLE8 = 1;
constexpr uint32_t DIB_COMPRESSION_RLE4 = 2;
constexpr uint32_t DIB_COMPRESSION_BITFIELDS = 3;
constexpr uint32_t DIB_COMPRESSION_ALPHA_BITFIELDS = 6;

// No side of a DIB read here is longer.
constexpr int32_t DIB_MAX_SIDE = 1 << 20;
// The most pixels of a bitmap made to draw a page, view or picture into (a GiB
// at four bytes a pixel).
constexpr int64_t BITMAP_MAX_PIXELS = int64_t{1} << 28;

// The fields of a core or info header, widened to one shape.
struct DibHeader {
  uint32_t size = 0;  // bytes of the header as stored
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPixelsPerMetre = 0;
  int32_t yPixelsPerMetre = 0;
  uint32_t colorsUsed = 0;

  bool isCore() const { return size == DIB_CORE_HEADER_BYTES; }
  bool topDown() const { return height < 0; }
  uint32_t rows() const { return height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height); }
  bool hasMasks() const {
    return compression == DIB_COMPRESSION_BITFIELDS || compression == DIB_COMPRESSION_ALPHA_BITFIELDS;
  }
  bool isRunLength() const {
    return compression == DIB_COMPRESSION_RLE8 || compression == DIB_COMPRESSION_RLE4;
  }
};

// Reads the header at the start of `dib`: a 12-byte core header or an info
// header of 40 bytes or more. Fails when the size is another value or the
// bytes end before the fields.
Expected<DibHeader> readDibHeader(std::span<const uint8_t> dib);

// Writes `header`'s fields as a 40-byte info header at `out`; the fields past
// them (colours important) are 0.
void writeDibInfoHeader(uint8_t* out, const DibHeader& header);

// Entries of the colour table: the colours-used field when nonzero (info
// headers), else 2, 16 or 256 for 1, 4 or 8 bits per pixel, else 0; as a
// 16-bit number.
uint16_t DibColorCount(const DibHeader& header);
// Bytes of the colour table: 3 per entry after a core header, 4 after any other.
uint32_t DibColorTableSize(const DibHeader& header);
// Where the colour masks of a bit-field picture start, from the header's first byte.
uint32_t DibMaskOffset(const DibHeader& header);
// Where the colour table starts, counted from the header's first byte: after
// the header and the masks that follow a short header.
uint32_t DibColorTableOffset(const DibHeader& header);
// Where the pixel rows start: right after the colour table.
uint64_t DibPixelOffset(const DibHeader& header);
// Bytes of one stored row, padded to a multiple of 4.
uint64_t DibRowStride(uint32_t width, uint32_t bitCount);

// The red, green and blue masks of a 16- or 32-bit picture: its own for bit
// fields (0 where `dib` ends before them), else the defaults (5-5-5 bits for
// 16, 8-8-8 for 32).
std::array<uint32_t, 3> DibColorMasks(std::span<const uint8_t> dib, const DibHeader& header);

// Checks what every reader of DIBs requires: one plane; 1, 4, 8, 16, 24 or 32
// bits (16 and 32 not after a core header); sides from 1 to DIB_MAX_SIDE; a
// compression that fits the bit count; and that the `available` bytes from
// the header's first byte hold the header, masks, colour table and, for
// pictures not coded by runs, every row. Reasons name the fault.
Status checkDib(const DibHeader& header, uint64_t available);

// The header of a DIB held in `dib`, checked against its bytes.
Expected<DibHeader> readCheckedDib(std::span<const uint8_t> dib);

}  // namespace quorlin
