/*
 * Converts between rgb words and stored pixel values, and reads and writes pixels in packed rows.
 * PixelFormat decides the conversion. Formats of 8 bits or fewer map through colourTable by
 * nearest colour. Wider formats use the low 24 bits, or scale each ChannelMask field to 0..255
 * when the masks are not the default ones. PixelView reads rows of 1, 4, 8, 16, 24 and 32 bits,
 * while PixelSurface writes rows of 1, 8, 24 and 32 bits. The cube-and-grey table is built once,
 * on first use.
 */
#include "pixel_surface.h"

#include <bit>
#include <cstring>
#include <limits>

namespace quorlin::platform {

namespace {

// Little-endian loads. p[1] is promoted to int before the shift, which is fine because the result
// is at most 0xFF00. load32 uses memcpy, so any alignment works, and reads in native byte order.
uint32_t load16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (p[1] << 8); }
uint32_t load24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
uint32_t load32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

// The largest possible result, 3 * 255 * 255 = 195075, fits easily in an int.
uint32_t squaredDistance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// Builds 216 cube entries with channel steps of 51 (0, 51, ..., 255), red varying fastest. Greys
// follow until there are 256 entries: i runs from 1 to 40 and gives level i * 255 / 41, so i = 1
// gives 6 and i = 40 gives 248. Neither black nor white is repeated.
std::vector<uint32_t> makeCubeAndGreyTable() {
  std::vector<uint32_t> table;
  table.reserve(256);
  for (uint32_t b = 0; b < 6; ++b)
    for (uint32_t g = 0; g < 6; ++g)
      for (uint32_t r = 0; r < 6; ++r) table.push_back((r * 51) << 16 | (g * 51) << 8 | b * 51);
  // Forty greys between black and white, finer than the cube's six.
  for (uint32_t i = 1; table.size() < 256; ++i) {
    const uint32_t level = i * 255 / 41;
    table.push_back(level << 16 | level << 8 | level);
  }
  return table;
}

}  // namespace

// A zero mask leaves shift and maximum at 0, which makes extract return 0. For the mask 0xF800,
// shift is 11 and maximum is 31.
ChannelMask ChannelMask::of(uint32_t mask) {
  ChannelMask channel;
  channel.mask = mask;
  if (mask != 0) {
    channel.shift = static_cast<unsigned>(std::countr_zero(mask));
    channel.maximum = mask >> channel.shift;
  }
  return channel;
}

uint32_t ChannelMask::extract(uint32_t value) const {
  if (maximum == 0) return 0;
  const uint64_t raw = (value & mask) >> shift;
  // Rounds while scaling: raw * 255 plus maximum / 2, divided by maximum. With maximum 31 and raw
  // 16, (4080 + 15) / 31 = 132. The 64-bit product cannot overflow even for a full 32-bit mask.
  return static_cast<uint32_t>((raw * 255 + maximum / 2) / maximum);
}

PixelFormat PixelFormat::monochrome() {
  PixelFormat format;
  format.bitsPerPixel = 1;
  format.colourTable = {0x000000, 0xFFFFFF};
  return format;
}

void PixelFormat::setMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
  red = ChannelMask::of(redMask);
  green = ChannelMask::of(greenMask);
  blue = ChannelMask::of(blueMask);
  // defaultMasks lets reads skip channel extraction. It is set only for 32 bits with the standard
  // masks, so bitsPerPixel must already be set when this is called.
  defaultMasks = bitsPerPixel == 32 && redMask == 0xFF0000 && greenMask == 0xFF00 &&
                 blueMask == 0xFF;
}

// A linear scan that keeps the first of equally close entries and stops early on an exact match.
// An empty table gives 0.
size_t PixelFormat::nearestTableIndex(uint32_t rgb) const {
  size_t best = 0;
  uint32_t bestDistance = std::numeric_limits<uint32_t>::max();
  for (size_t i = 0; i < colourTable.size(); ++i) {
    const uint32_t distance = squaredDistance(rgb, colourTable[i]);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return best;
}

uint32_t PixelFormat::physicalFromRgb(uint32_t rgb) const {
  // For table formats the result is an index into colourTable, not a colour.
  if (bitsPerPixel <= 8) return static_cast<uint32_t>(nearestTableIndex(rgb));
  return rgb & 0xFFFFFF;
}

uint32_t PixelFormat::rgbFromPhysical(uint32_t physical) const {
  if (bitsPerPixel <= 8)
    return physical < colourTable.size() ? colourTable[physical] : 0;
  if (!defaultMasks)
    return red.extract(physical) << 16 | green.extract(physical) << 8 | blue.extract(physical);
  return physical & 0xFFFFFF;
}

uint32_t PixelFormat::physicalMask() const {
  if (bitsPerPixel >= 24) return 0xFFFFFF;
  // Gives 1 for 1 bit and 0xFF for 8 bits; 24 and 32 bits both give 0xFFFFFF.
  return (1u << bitsPerPixel) - 1;
}

size_t rowBytes(int64_t width, int bitsPerPixel, size_t alignment) {
  // Widths outside 0..QUORLIN_MAX_BITMAP_DIMENSION give 0. Otherwise the bit count is rounded up
  // to a whole number of alignment units: 10 pixels at 1 bit with alignment 4 is 10 bits, rounded
  // up to 32 bits, which is 4 bytes.
  if (width < 0 || width > QUORLIN_MAX_BITMAP_DIMENSION) return 0;
  const uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel);
  const uint64_t alignBits = alignment * 8;
  return static_cast<size_t>((bits + alignBits - 1) / alignBits * alignment);
}

uint32_t PixelView::physical(int x, int y) const {
  const uint8_t* line = row(y);
  switch (format_->bitsPerPixel) {
    // 1-bit pixels start at the most significant bit of each byte, and 4-bit pixels use the high
    // nibble for even x. Nothing checks bounds, so x and y must lie inside the view. Any depth
    // without its own case is read as 32 bits.
    case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return line[x];
    case 16: return load16(line + 2 * static_cast<ptrdiff_t>(x));
    case 24: return load24(line + 3 * static_cast<ptrdiff_t>(x));
    default: return load32(line + 4 * static_cast<ptrdiff_t>(x));
  }
}

void PixelView::decodeRow(int y, int x0, int count, uint32_t* out) const {
  // Standard 32-bit rows are decoded directly, dropping the top byte. Every other format goes
  // pixel by pixel through physical and rgbFromPhysical.
  if (format_->bitsPerPixel == 32 && format_->defaultMasks) {
    const uint8_t* line = row(y) + 4 * static_cast<ptrdiff_t>(x0);
    for (int i = 0; i < count; ++i) out[i] = load32(line + 4 * i) & 0xFFFFFF;
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = format_->rgbFromPhysical(physical(x0 + i, y));
}

void PixelSurface::setPhysical(int x, int y, uint32_t value) const {
  uint8_t* line = row(y);
  // At 1 bit, bit 0 of value sets or clears bit 7 - (x & 7). At 24 bits, three bytes are stored
  // low byte first. Any depth other than 1, 8 or 24 stores a 4-byte word with its top byte
  // cleared.
  switch (format_.bitsPerPixel) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      line[x >> 3] = static_cast<uint8_t>((value & 1) ? line[x >> 3] | bit : line[x >> 3] & ~bit);
      return;
    }
    case 8: line[x] = static_cast<uint8_t>(value); return;
    case 24: {
      uint8_t* p = line + 3 * static_cast<ptrdiff_t>(x);
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
      return;
    }
    default: {
      const uint32_t word = value & 0xFFFFFF;
      std::memcpy(line + 4 * static_cast<ptrdiff_t>(x), &word, 4);
      return;
    }
  }
}

const std::vector<uint32_t>& cubeAndGreyTable() {
  // Built on the first call and then shared by every later caller.
  static const std::vector<uint32_t> table = makeCubeAndGreyTable();
  return table;
}

}  // namespace quorlin::platform
