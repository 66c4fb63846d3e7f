/*
 * Draws a packed DIB held in a global memory block onto a canvas by nearest sampling. readLayout
 * checks the header through readCheckedDib and accepts only uncompressed DIBs or bit-field DIBs of
 * 16 or 32 bits. It gathers the colour table as canvas pixels, or the channel masks. drawDib then
 * maps each canvas column and line to a DIB column and line with sampled, and fetches each pixel
 * with pixelAt. Canvas pixels that fall off the page keep what the canvas already held.
 */
#include "dib_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>
#include <vector>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/dib_header.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::engine::render {
namespace {

// One bit-field mask: where a channel sits and how to widen it to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // Finds the channel's position and width from the mask: for 0xF800 the shift is 11 and the width
  // 5. A zero mask gives a channel that always reads 0.
  static Channel of(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask) {
      c.shift = std::countr_zero(mask);
      c.bits = std::popcount(mask >> c.shift);
    }
    return c;
  }
  uint32_t extract(uint32_t value) const {
    if (!mask) return 0;
    const uint32_t raw = (value & mask) >> shift;
    // Wider channels keep their top 8 bits, so 10 bits shift right by 2. Narrower ones are
    // stretched with rounding: a 5-bit 31 becomes 255, and 16 becomes (4080 + 15) / 31 = 132.
    if (bits >= 8) return raw >> (bits - 8);
    const uint32_t max = (1u << bits) - 1;
    return (raw * 255 + max / 2) / max;
  }
};

struct DibLayout {
  int32_t width = 0;
  int32_t height = 0;
  bool topDown = false;
  uint16_t bitCount = 0;
  size_t stride = 0;
  std::array<Channel, 3> rgb{};  // for 16 and 32 bits
  std::vector<uint32_t> colours;  // canvas pixels, for 1 to 8 bits
  std::span<const uint8_t> pixels;
};

// A DIB checked by the one reader of DIB headers, as the drawing needs it.
Expected<DibLayout> readLayout(std::span<const uint8_t> block) {
  auto header = readCheckedDib(block);
  if (!header) return header.error();
  if (header->compression != DIB_COMPRESSION_NONE &&
      !(header->compression == DIB_COMPRESSION_BITFIELDS && (header->bitCount == 16 || header->bitCount == 32)))
    return fail(ErrorKind::Malformed, "the compression is not drawable");
  DibLayout dib;
  dib.width = header->width;
  dib.height = static_cast<int32_t>(header->rows());
  dib.topDown = header->topDown();
  dib.bitCount = header->bitCount;
  const auto masks = DibColorMasks(block, *header);
  dib.rgb = {Channel::of(masks[0]), Channel::of(masks[1]), Channel::of(masks[2])};
  if (dib.bitCount <= 8) {
    const ByteReader in(block);
    const size_t offset = DibColorTableOffset(*header);
    const size_t entryBytes = header->isCore() ? 3 : 4;
    // At most 2^bitCount entries are read, however many the header claims.
    const uint32_t entries = std::min<uint32_t>(DibColorCount(*header), 1u << dib.bitCount);
    for (uint32_t i = 0; i < entries; ++i) {
      const size_t at = offset + entryBytes * i;
      dib.colours.push_back(*in.u8(at + 2) << 16 | *in.u8(at + 1) << 8 | *in.u8(at));
    }
    dib.colours.resize(size_t{1} << dib.bitCount, 0);  // indexes past the table draw black
  }
  dib.stride = static_cast<size_t>(DibRowStride(static_cast<uint32_t>(dib.width), dib.bitCount));
  dib.pixels = block.subspan(static_cast<size_t>(DibPixelOffset(*header)), dib.stride * header->rows());
  return dib;
}

uint32_t pixelAt(const DibLayout& dib, const uint8_t* row, int32_t x) {
  switch (dib.bitCount) {
    // One-bit rows hold the leftmost pixel in the high bit and four-bit rows in the high nibble: x
    // = 3 reads bit 4 of byte 0, and x = 5 reads the low nibble of byte 2.
    case 1: return dib.colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4: return dib.colours[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
    case 8: return dib.colours[row[x]];
    case 16: {
      const uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
      return dib.rgb[0].extract(v) << 16 | dib.rgb[1].extract(v) << 8 | dib.rgb[2].extract(v);
    }
    // 24-bit pixels are stored as B, G, R.
    case 24: return row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x];
    default: {
      const uint32_t v = row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 |
                         static_cast<uint32_t>(row[4 * x + 3]) << 24;
      return dib.rgb[0].extract(v) << 16 | dib.rgb[1].extract(v) << 8 | dib.rgb[2].extract(v);
    }
  }
}

// The page column or line sampled by canvas position `o`, or -1 off the page.
int32_t sampled(double origin, double scale, int32_t o, int32_t limit) {
  // Samples at the centre of canvas pixel o: with origin 10 and scale 2, o = 3 maps to floor(10 +
  // 3.5 / 2) = 11.
  const double at = std::floor(origin + (o + 0.5) / scale);
  return at >= 0 && at < limit ? static_cast<int32_t>(at) : -1;
}

}  // namespace

Status drawDib(HGLOBAL block, const Placement& at, Canvas& canvas, const RenderProgress& progress) {
  if (!(at.scaleX > 0) || !(at.scaleY > 0)) return fail(ErrorKind::Malformed, "the scale is not positive");
  GlobalLockGuard lock(block);
  if (!lock) return fail(ErrorKind::Malformed, "the page picture is not a live block");
  auto dib = readLayout(lock.bytes());
  if (!dib) return dib.error();
  // The columns are the same for every line, so they are worked out once.
  std::vector<int32_t> columns(static_cast<size_t>(canvas.width));
  for (int32_t ox = 0; ox < canvas.width; ++ox)
    columns[static_cast<size_t>(ox)] = sampled(at.originX, at.scaleX, ox, dib->width);
  for (int32_t oy = 0; oy < canvas.height; ++oy) {
    const int32_t y = sampled(at.originY, at.scaleY, oy, dib->height);
    if (y < 0) continue;
    // Bottom-up DIBs store the last line first, so line y lives in stored row height - 1 - y.
    const int32_t stored = dib->topDown ? y : dib->height - 1 - y;
    const uint8_t* row = dib->pixels.data() + static_cast<size_t>(stored) * dib->stride;
    uint32_t* out = canvas.row(oy);
    for (int32_t ox = 0; ox < canvas.width; ++ox)
      if (const int32_t x = columns[static_cast<size_t>(ox)]; x >= 0) out[ox] = pixelAt(*dib, row, x);
    if (progress && oy % 64 == 63 && !progress(static_cast<int32_t>(100LL * (oy + 1) / canvas.height)))
      return fail(ErrorKind::Stopped, "stopped");
  }
  return ok();
}

}  // namespace quorlin::engine::render
