/*
 * Parses a BITMAPINFO into a DibLayout, reading every field through a bounds-checked reader so no
 * read goes past the caller's byte count. readDibLayout checks the header size, dimensions and bit
 * count first. It then checks the compression, reading masks for BI_BITFIELDS, then the colour
 * table, and last the padded row size and total image size against the bitmap limits.
 * DibLayout::view turns the parsed orientation into a PixelView that walks rows top first.
 */
#include "dib_layout.h"

#include <cstring>

namespace quorlin::platform {

namespace {

constexpr size_t INFO_HEADER_BYTES = 40;
constexpr size_t MASK_BYTES = 12;

class HeaderReader {
 public:
  HeaderReader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
  // Compares count with the room left after offset rather than adding the two, so a huge offset or
  // count cannot wrap around size_t and pass.
  bool has(size_t offset, size_t count) const {
    return offset <= length_ && count <= length_ - offset;
  }
  uint32_t u32(size_t offset) const {
    uint32_t value;
    // memcpy because header fields need not sit on 4-byte boundaries.
    std::memcpy(&value, bytes_ + offset, 4);
    return value;
  }
  int32_t i32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
  uint16_t u16(size_t offset) const {
    return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  const uint8_t* at(size_t offset) const { return bytes_ + offset; }

 private:
  const uint8_t* bytes_;
  size_t length_;
};

bool isKnownBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Reads the masks of a BI_BITFIELDS DIB; returns their bytes after the header, or
// nullopt when they are missing or all zero.
std::optional<size_t> readMasks(const HeaderReader& reader, uint32_t headerSize,
                                PixelFormat& format) {
  // A 40-byte header has the masks after it, so they add 12 bytes to infoBytes; the larger headers
  // hold them at the same offset inside themselves and add 0.
  const bool afterHeader = headerSize == INFO_HEADER_BYTES;
  if (!reader.has(INFO_HEADER_BYTES, MASK_BYTES)) return std::nullopt;
  const uint32_t red = reader.u32(40), green = reader.u32(44), blue = reader.u32(48);
  if ((red | green | blue) == 0) return std::nullopt;
  // A 16-bit pixel has no bits above 15, so a mask reaching higher is refused.
  if (format.bitsPerPixel == 16 && ((red | green | blue) >> 16) != 0) return std::nullopt;
  format.setMasks(red, green, blue);
  return afterHeader ? MASK_BYTES : 0;
}

}  // namespace

bool isKnownHeaderSize(uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

PixelView DibLayout::view(const uint8_t* bits) const {
  const auto signedStride = static_cast<ptrdiff_t>(stride);
  if (topDown) return PixelView(bits, signedStride, width, height, &format);
  // Bottom-up rows are stored last row first, so the view starts at the final row and steps
  // backwards: height 3 with stride 12 starts at bits + 24 with stride -12.
  return PixelView(bits + (static_cast<ptrdiff_t>(height) - 1) * signedStride, -signedStride,
                   width, height, &format);
}

std::optional<DibLayout> readDibLayout(const void* info, size_t infoBytes) {
  if (!info) return std::nullopt;
  HeaderReader reader(static_cast<const uint8_t*>(info), infoBytes);
  if (!reader.has(0, 4)) return std::nullopt;
  const uint32_t headerSize = reader.u32(0);
  if (!isKnownHeaderSize(headerSize) || !reader.has(0, headerSize)) return std::nullopt;

  DibLayout layout;
  // Widened to 64 bits so negating the most negative top-down height cannot overflow.
  const int64_t width = reader.i32(4);
  const int64_t height = reader.i32(8);
  const int bits = reader.u16(14);
  layout.compression = reader.u32(16);
  if (width <= 0 || width > QUORLIN_MAX_BITMAP_DIMENSION || height == 0 ||
      height < -QUORLIN_MAX_BITMAP_DIMENSION || height > QUORLIN_MAX_BITMAP_DIMENSION ||
      !isKnownBitCount(bits))
    return std::nullopt;
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height < 0 ? -height : height);
  layout.topDown = height < 0;
  layout.format.bitsPerPixel = bits;

  size_t maskBytes = 0;
  if (layout.compression == BI_BITFIELDS) {
    if (bits != 16 && bits != 32) return std::nullopt;
    const auto masks = readMasks(reader, headerSize, layout.format);
    if (!masks) return std::nullopt;
    maskBytes = *masks;
  } else if (layout.compression != BI_RGB) {
    return std::nullopt;
  } else if (bits == 16) {
    // BI_RGB at 16 bits means 5 bits each of red, green and blue.
    layout.format.setMasks(0x7C00, 0x3E0, 0x1F);
  }

  size_t tableEntries = 0;
  if (bits <= 8) {
    const uint32_t used = reader.u32(32);
    const size_t full = size_t{1} << bits;
    // A count of 0, or one above 2^bits, means the full table: 8 bits with a count of 0 gives 256
    // entries, or 1024 bytes.
    tableEntries = used == 0 || used > full ? full : used;
  }
  const size_t tableOffset = headerSize + maskBytes;
  if (!reader.has(tableOffset, tableEntries * 4)) return std::nullopt;
  layout.format.colourTable.resize(tableEntries);
  for (size_t i = 0; i < tableEntries; ++i)
    layout.format.colourTable[i] = reader.u32(tableOffset + 4 * i) & 0xFFFFFF;
  layout.infoBytes = tableOffset + tableEntries * 4;

  layout.stride = rowBytes(layout.width, bits, 4);
  // Computed in 64 bits so a large stride times height cannot wrap before the limit check.
  const uint64_t image = static_cast<uint64_t>(layout.stride) * static_cast<uint64_t>(layout.height);
  if (layout.stride == 0 || image > QUORLIN_MAX_BITMAP_BYTES) return std::nullopt;
  layout.imageBytes = static_cast<size_t>(image);
  return layout;
}

}  // namespace quorlin::platform
