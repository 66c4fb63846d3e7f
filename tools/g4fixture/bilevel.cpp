/*
 * Implements Bilevel's packed rows and what is built on them. Drawing ends in set: line stamps
 * squares and circle fills row spans, both through fillRect, which clips to the picture. runs
 * feeds describeDifference's messages, parsePbm and pbmBytes move rows to and from P4 byte for
 * byte, readTiff unpacks libtiff strips or tiles, and makeDrawing strokes a seeded picture.
 */
#include "quorlin/g4fixture/bilevel.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>

namespace quorlin::g4fixture {

// Rows round up to whole bytes: width 10 gives 2, the last 6 bits unused. All pixels start white.
Bilevel::Bilevel(int32_t width, int32_t height)
    : width_(width), height_(height), rowBytes_((static_cast<size_t>(width) + 7) / 8) {
  if (width < 0 || height < 0) throw std::invalid_argument("negative picture size");
  bits_.assign(rowBytes_ * static_cast<size_t>(height), 0);
}

// Unchecked: x must be in [0, width) and y in [0, height). x = 10 changes byte 1 under mask 0x80
// >> 2 = 0x20.
void Bilevel::set(int32_t x, int32_t y, bool isBlack) {
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (isBlack) row(y)[x >> 3] |= mask;
  else row(y)[x >> 3] &= static_cast<uint8_t>(~mask);
}

void Bilevel::plot(int32_t x, int32_t y) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) set(x, y);
}

// Clamping trims rectangles that reach outside; an empty result draws nothing.
void Bilevel::fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) set(x, y);
}

// Bresenham's line in any direction, dy negated so one error term serves both axes. Each point
// stamps a thickness-wide square from half a thickness up and left: thickness 3 covers x - 1 to x
// + 1, thickness 0 nothing.
void Bilevel::line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness) {
  const int32_t dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int32_t dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int32_t error = dx + dy;
  const int32_t half = thickness / 2;
  for (;;) {
    fillRect(x0 - half, y0 - half, x0 - half + thickness, y0 - half + thickness);
    if (x0 == x1 && y0 == y1) break;
    const int32_t twice = 2 * error;
    if (twice >= dy) error += dy, x0 += sx;
    if (twice <= dx) error += dx, y0 += sy;
  }
}

// Fills the ring between radius and radius - thickness row by row, as two spans from outer to
// inner half-width. Where a row misses the inner disc innerX is -1 and the spans meet at cx.
// Radius 5, thickness 2, y = 0: outerX 5, innerX 3, so pixels cx - 5, cx - 4, cx + 4 and cx + 5.
void Bilevel::circle(int32_t cx, int32_t cy, int32_t radius, int32_t thickness) {
  const int32_t inner = std::max(radius - thickness, 0);
  for (int32_t y = -radius; y <= radius; ++y) {
    const int32_t outerX = static_cast<int32_t>(std::sqrt(double(radius) * radius - double(y) * y));
    const double innerSq = double(inner) * inner - double(y) * y;
    const int32_t innerX = innerSq > 0 ? static_cast<int32_t>(std::sqrt(innerSq)) : -1;
    fillRect(cx - outerX, cy + y, cx - innerX, cy + y + 1);
    fillRect(cx + innerX + 1, cy + y, cx + outerX + 1, cy + y + 1);
  }
}

// Clipped at the right and bottom only, so x0 and y0 must not be negative.
bool Bilevel::allWhite(int32_t x0, int32_t y0, int32_t size) const {
  for (int32_t y = y0; y < std::min(y0 + size, height_); ++y)
    for (int32_t x = x0; x < std::min(x0 + size, width_); ++x)
      if (black(x, y)) return false;
  return true;
}

// Skips white, then collects black: pixels 2 to 4 black on a 10-wide row give (2, 5); an all-white
// row gives none.
std::vector<std::pair<int32_t, int32_t>> Bilevel::runs(int32_t y) const {
  std::vector<std::pair<int32_t, int32_t>> found;
  int32_t x = 0;
  while (x < width_) {
    while (x < width_ && !black(x, y)) ++x;
    if (x == width_) break;
    const int32_t start = x;
    while (x < width_ && black(x, y)) ++x;
    found.emplace_back(start, x);
  }
  return found;
}

// Whole bytes are copied raw, the rest pixel by pixel so nothing past width_ is carried: width 10
// copies one byte, then pixels 8 and 9. New columns and lines stay white.
Bilevel Bilevel::padded(int32_t width, int32_t height) const {
  if (width < width_ || height < height_) throw std::invalid_argument("padded to a smaller size");
  Bilevel wide(width, height);
  const size_t wholeBytes = static_cast<size_t>(width_) / 8;
  for (int32_t y = 0; y < height_; ++y) {
    std::copy_n(row(y), wholeBytes, wide.row(y));
    // Bits past the width in the last byte are not part of the picture.
    for (int32_t x = static_cast<int32_t>(wholeBytes * 8); x < width_; ++x)
      if (black(x, y)) wide.set(x, y);
  }
  return wide;
}

// Sizes are checked first, then lines as raw bytes, bits past the width included; the first
// differing line is shown as runs like " 2-5 9-10" or " none".
std::string describeDifference(const Bilevel& got, const Bilevel& want) {
  auto size = [](const Bilevel& b) {
    return std::to_string(b.width()) + " x " + std::to_string(b.height());
  };
  if (got.width() != want.width() || got.height() != want.height())
    return "size " + size(got) + ", wanted " + size(want);
  auto listed = [](const std::vector<std::pair<int32_t, int32_t>>& runs) {
    std::string text;
    // Appended piece by piece into one string: no temporaries to join, so
    // nothing for the compiler to misread as overlapping copies.
    for (const auto& [start, end] : runs) {
      text += ' ';
      text += std::to_string(start);
      text += '-';
      text += std::to_string(end);
    }
    return text.empty() ? std::string(" none") : text;
  };
  for (int32_t y = 0; y < got.height(); ++y)
    if (!std::equal(got.row(y), got.row(y) + got.rowBytes(), want.row(y)))
      return "line " + std::to_string(y) + ": runs" + listed(got.runs(y)) + "; wanted" +
             listed(want.runs(y));
  return "";
}

// Reads P4: magic, width and height in decimal each after white space or # comments, one
// white-space byte, then height rows of ⌈width / 8⌉ bytes; trailing bytes are ignored.
Bilevel parsePbm(const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  auto skipSpace = [&] {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(bytes[at])) {
        ++at;
      } else {
        break;
      }
    }
  };
  auto number = [&] {
    skipSpace();
    int64_t value = 0;
    const size_t first = at;
    // Digits stop counting at 2^30 and that value is refused, so neither dimension nor value can
    // overflow; no digits also throws.
    while (at < bytes.size() && std::isdigit(bytes[at]) && value < (1 << 30))
      value = value * 10 + (bytes[at++] - '0');
    if (at == first || value >= (1 << 30)) throw std::runtime_error("PBM: bad number");
    return static_cast<int32_t>(value);
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '4')
    throw std::runtime_error("not a binary PBM (P4)");
  at = 2;
  const int32_t width = number();
  const int32_t height = number();
  ++at;  // the single white-space character before the bits
  Bilevel picture(width, height);
  const size_t need = picture.rowBytes() * static_cast<size_t>(height);
  // The first test catches ++at passing the end. A 10 x 2 picture needs 4 bytes.
  if (at > bytes.size() || bytes.size() - at < need) throw std::runtime_error("PBM: short data");
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(at + picture.rowBytes() * y),
                picture.rowBytes(), picture.row(y));
  return picture.padded(width, height);  // clears the bits past the width
}

// Header then rows byte for byte, bits past the width included; a 10 x 2 picture starts with P4, a
// newline, 10 2 and a newline.
std::vector<uint8_t> pbmBytes(const Bilevel& picture) {
  const std::string head =
      "P4\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n";
  std::vector<uint8_t> bytes(head.begin(), head.end());
  for (int32_t y = 0; y < picture.height(); ++y)
    bytes.insert(bytes.end(), picture.row(y), picture.row(y) + picture.rowBytes());
  return bytes;
}

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Copies `bits` (a row of packed pixels starting at pixel 0) into the picture at (x0, y).
void placeBits(Bilevel& picture, const uint8_t* bits, int32_t x0, int32_t y, int32_t count,
               bool invert) {
  // Stops at the picture's width, dropping the padding of right-edge tiles. Set bits become black,
  // or clear bits when invert; other pixels stay white.
  for (int32_t i = 0; i < count && x0 + i < picture.width(); ++i) {
    const bool one = (bits[i >> 3] >> (7 - (i & 7))) & 1;
    if (one != invert) picture.set(x0 + i, y);
  }
}

}  // namespace

Bilevel readTiff(const std::string& path) {
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
  if (!tiff) throw std::runtime_error("cannot open TIFF " + path);
  uint32_t width = 0, height = 0;
  // Without a photometric tag MINISWHITE stands, where 1 is black as in Bilevel.
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  if (bits != 1 || samples != 1) throw std::runtime_error("not a bilevel TIFF: " + path);
  const bool invert = photometric == PHOTOMETRIC_MINISBLACK;
  Bilevel picture(static_cast<int32_t>(width), static_cast<int32_t>(height));
  // Tiles go by top-left corner; bottom-tile rows past height are skipped and columns past width
  // dropped in placeBits. A 512-wide tile row is 64 bytes.
  if (TIFFIsTiled(tiff.get())) {
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tileHeight);
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tiff.get())));
    const size_t tileRow = (tileWidth + 7) / 8;
    for (uint32_t y0 = 0; y0 < height; y0 += tileHeight)
      for (uint32_t x0 = 0; x0 < width; x0 += tileWidth) {
        if (TIFFReadTile(tiff.get(), tile.data(), x0, y0, 0, 0) < 0)
          throw std::runtime_error("cannot read a tile of " + path);
        for (uint32_t y = 0; y < tileHeight && y0 + y < height; ++y)
          placeBits(picture, tile.data() + tileRow * y, static_cast<int32_t>(x0),
                    static_cast<int32_t>(y0 + y), static_cast<int32_t>(tileWidth), invert);
      }
  } else {
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff.get())));
    for (uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tiff.get(), line.data(), y, 0) < 0)
        throw std::runtime_error("cannot read a line of " + path);
      placeBits(picture, line.data(), 0, static_cast<int32_t>(y), static_cast<int32_t>(width),
                invert);
    }
  }
  return picture;
}

// P4 goes to parsePbm; anything else to libtiff, which reopens the path.
Bilevel readPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '4') return parsePbm(bytes);
  return readTiff(path);
}

// All randomness comes from one mt19937 seeded with seed; shapes running past the edges are
// clipped by fillRect.
Bilevel makeDrawing(int32_t width, int32_t height, uint32_t seed, int32_t longestStroke) {
  Bilevel picture(width, height);
  std::mt19937 random(seed);
  auto below = [&](int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(random() % n); };
  // In 64 bits against overflow. For 1000 x 1000 the loops draw 27 strokes, 3 circles and 6 mark
  // rows.
  const int64_t area = int64_t{width} * height;
  // Frame and a title block.
  for (int32_t t = 0; t < 3; ++t) {
    // A frame 3 pixels thick, 8 in from each edge.
    picture.line(8 + t, 8, 8 + t, height - 9, 1);
    picture.line(width - 9 - t, 8, width - 9 - t, height - 9, 1);
    picture.line(8, 8 + t, width - 9, 8 + t, 1);
    picture.line(8, height - 9 - t, width - 9, height - 9 - t, 1);
  }
  // Straight strokes, mostly axis-aligned like a drawing's.
  for (int64_t i = 0; i < area / 40000 + 2; ++i) {
    const int32_t x = below(width), y = below(height);
    // 20 plus up to longestStroke, or up to width / 4 when that is 0: 20 to 270 at width 1000.
    const int32_t length = 20 + below((longestStroke > 0 ? longestStroke : width / 4) + 1);
    const int32_t thickness = 1 + below(3);
    switch (below(3)) {
      case 0: picture.line(x, y, x + length, y, thickness); break;
      case 1: picture.line(x, y, x, y + length, thickness); break;
      default: picture.line(x, y, x + below(length), y + below(length), thickness); break;
    }
  }
  for (int64_t i = 0; i < area / 400000 + 1; ++i)
    picture.circle(below(width), below(height), 5 + below(200), 1 + below(3));
  // Rows of text-like marks: small glyphs of a few strokes each.
  for (int64_t i = 0; i < area / 200000 + 1; ++i) {
    const int32_t x0 = below(width), y0 = below(height), letters = 5 + below(40);
    for (int32_t k = 0; k < letters; ++k) {
      // Letter cells are 9 pixels apart, each with three one-pixel strokes in a 6 x 10 box.
      const int32_t gx = x0 + k * 9;
      for (int32_t s = 0; s < 3; ++s)
        picture.line(gx + below(6), y0 + below(10), gx + below(6), y0 + below(10), 1);
    }
  }
  return picture;
}

}  // namespace quorlin::g4fixture
