#include "dib_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>
#include <vector>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::engine::render {
namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr int32_t kMaxDimension = 1 << 20;

// One bit-field mask: where a channel sits and how to widen it to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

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

std::array<Channel, 3> defaultChannels(uint16_t bitCount) {
  if (bitCount == 16) return {Channel::of(0x7C00), Channel::of(0x03E0), Channel::of(0x001F)};
  return {Channel::of(0xFF0000), Channel::of(0x00FF00), Channel::of(0x0000FF)};
}

Expected<DibLayout> readLayout(std::span<const uint8_t> block) {
  const ByteReader in(block);
  const auto headerSize = in.u32(0);
  const auto width = in.i32(4);
  const auto height = in.i32(8);
  const auto bitCount = in.u16(14);
  const auto compression = in.u32(16);
  const auto used = in.u32(32);
  if (!headerSize || *headerSize < 40 || !in.has(0, *headerSize) || !used)
    return fail(ErrorKind::CutShort, "the bitmap header is short");
  DibLayout dib;
  dib.width = *width;
  dib.topDown = *height < 0;
  const int64_t lines = dib.topDown ? -static_cast<int64_t>(*height) : *height;
  if (dib.width <= 0 || dib.width > kMaxDimension || lines <= 0 || lines > kMaxDimension)
    return fail(ErrorKind::OverLimit, "the bitmap size is out of range");
  dib.height = static_cast<int32_t>(lines);
  dib.bitCount = *bitCount;
  const uint16_t bits = dib.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return fail(ErrorKind::Malformed, "the bit count is not drawable");
  if (*compression != kRgb && !(*compression == kBitFields && (bits == 16 || bits == 32)))
    return fail(ErrorKind::Malformed, "the compression is not drawable");

  size_t offset = *headerSize;
  dib.rgb = defaultChannels(bits);
  if (*compression == kBitFields) {
    // Masks follow a 40-byte header, or sit inside a longer one.
    const size_t maskAt = *headerSize >= 52 ? 40 : *headerSize;
    const auto r = in.u32(maskAt), g = in.u32(maskAt + 4), b = in.u32(maskAt + 8);
    if (!r || !g || !b) return fail(ErrorKind::CutShort, "the bit-field masks are missing");
    dib.rgb = {Channel::of(*r), Channel::of(*g), Channel::of(*b)};
    if (*headerSize < 52) offset += 12;
  }
  if (bits <= 8) {
    const uint32_t entries = *used ? std::min<uint32_t>(*used, 1u << bits) : 1u << bits;
    const uint32_t stored = *used ? *used : 1u << bits;
    if (!in.has(offset, size_t{stored} * 4)) return fail(ErrorKind::CutShort, "the colour table is cut short");
    for (uint32_t i = 0; i < entries; ++i)
      dib.colours.push_back(*in.u8(offset + 4 * i + 2) << 16 | *in.u8(offset + 4 * i + 1) << 8 |
                            *in.u8(offset + 4 * i));
    dib.colours.resize(size_t{1} << bits, 0);  // indexes past the table draw black
    offset += size_t{stored} * 4;
  }
  dib.stride = (static_cast<size_t>(dib.width) * bits + 31) / 32 * 4;
  const auto rows = in.span(offset, dib.stride * static_cast<size_t>(dib.height));
  if (!rows) return fail(ErrorKind::CutShort, "the pixel rows are cut short");
  dib.pixels = *rows;
  return dib;
}

uint32_t pixelAt(const DibLayout& dib, const uint8_t* row, int32_t x) {
  switch (dib.bitCount) {
    case 1: return dib.colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4: return dib.colours[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
    case 8: return dib.colours[row[x]];
    case 16: {
      const uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
      return dib.rgb[0].extract(v) << 16 | dib.rgb[1].extract(v) << 8 | dib.rgb[2].extract(v);
    }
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
  std::vector<int32_t> columns(static_cast<size_t>(canvas.width));
  for (int32_t ox = 0; ox < canvas.width; ++ox)
    columns[static_cast<size_t>(ox)] = sampled(at.originX, at.scaleX, ox, dib->width);
  for (int32_t oy = 0; oy < canvas.height; ++oy) {
    const int32_t y = sampled(at.originY, at.scaleY, oy, dib->height);
    if (y < 0) continue;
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
