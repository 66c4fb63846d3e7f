/*
 * Chooses the most compact PDF image format for a rendered 32-bit page and packs its rows into
 * that format. The constructor first runs scan, one pass that gathers up to 256 distinct colours
 * in first-seen order and notes whether all are grey. formatFor then picks one-bit grey or
 * palette, eight-bit grey, an eight-bit palette, or RGB. The same ColourSet is kept, so packRow
 * can look up each pixel's palette index. The top byte of every pixel word is masked off or
 * ignored throughout.
 */
#include "page_raster.h"

#include <algorithm>
#include <cstring>

#include "../gdi/pixel_surface.h"

namespace quorlin::platform::print {
namespace {

constexpr uint32_t RGB_MASK = 0xFFFFFF;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;

bool isGrey(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r == g && g == b;
}

// What one pass over the page finds: its first colours and whether all are grey.
struct PageColours {
  ColourSet set;
  bool overflowed = false;
  bool allGrey = true;
};

PageColours scan(const PixelSurface& page) {
  PageColours found;
  // An empty page still records one colour, white, so the format choice always has a colour to go
  // on.
  uint32_t last = page.height() > 0 && page.width() > 0 ? (page.row32(0)[0] & RGB_MASK) : WHITE;
  found.set.add(last);
  found.allGrey = isGrey(last);
  for (int y = 0; y < page.height(); ++y) {
    const uint32_t* row = page.row32(y);
    for (int x = 0; x < page.width(); ++x) {
      const uint32_t rgb = row[x] & RGB_MASK;
      // Only changes from the previous pixel are examined, so a run of one colour costs one
      // comparison per pixel; a colour seen earlier is found in the set and not counted twice.
      if (rgb == last) continue;
      last = rgb;
      found.allGrey = found.allGrey && isGrey(rgb);
      if (!found.overflowed && !found.set.add(rgb)) found.overflowed = true;
      // Once the set is full and a non-grey colour has appeared, only RGB can result, so the pass
      // stops early.
      if (found.overflowed && !found.allGrey) return found;
    }
  }
  return found;
}

RasterFormat formatFor(const PageColours& found) {
  const std::vector<uint32_t>& colours = found.set.colours();
  if (!found.overflowed && colours.size() <= 2) {
    const bool blackAndWhite = std::all_of(colours.begin(), colours.end(),
                                           [](uint32_t c) { return c == BLACK || c == WHITE; });
    // Black and white, or just one of them, fits one-bit grey; any other one or two colours go in
    // a one-bit palette.
    if (blackAndWhite) return RasterFormat{RasterSpace::Gray, 1, {}};
    return RasterFormat{RasterSpace::Indexed, 1, colours};
  }
  // Greys are tested before the palette, so a page of 100 greys uses eight-bit grey rather than
  // indexed.
  if (found.allGrey) return RasterFormat{RasterSpace::Gray, 8, {}};
  if (!found.overflowed) return RasterFormat{RasterSpace::Indexed, 8, colours};
  return RasterFormat{RasterSpace::Rgb, 8, {}};
}

}  // namespace

size_t RasterFormat::rowBytes(int width) const {
  const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(bitsPerComponent * componentsPerPixel());
  // Example: 10 pixels at one bit are 10 bits, rounded up to 2 bytes; in eight-bit RGB they are
  // 240 bits, or 30 bytes.
  return (bits + 7) / 8;
}

int ColourSet::find(uint32_t rgb) const {
  // Linear probing: with at most 256 of the 1024 slots used, an empty slot always ends the search.
  for (size_t slot = slotOf(rgb);; slot = (slot + 1) & (SLOTS - 1)) {
    const int16_t index = index_[slot];
    if (index < 0) return -1;
    if (colours_[static_cast<size_t>(index)] == rgb) return index;
  }
}

bool ColourSet::add(uint32_t rgb) {
  size_t slot = slotOf(rgb);
  for (; index_[slot] >= 0; slot = (slot + 1) & (SLOTS - 1))
    if (colours_[static_cast<size_t>(index_[slot])] == rgb) return true;
  // A new colour is refused only when the set already holds MAX_COLOURS.
  if (colours_.size() == MAX_COLOURS) return false;
  index_[slot] = static_cast<int16_t>(colours_.size());
  colours_.push_back(rgb);
  return true;
}

PageRaster::PageRaster(const PixelSurface& page) : page_(page) {
  PageColours found = scan(page);
  format_ = formatFor(found);
  colours_ = std::move(found.set);
}

int PageRaster::width() const { return page_.width(); }
int PageRaster::height() const { return page_.height(); }

void PageRaster::packRow(int y, uint8_t* out) const {
  const uint32_t* row = page_.row32(y);
  const int width = page_.width();
  if (format_.bitsPerComponent == 1) {
    // Grey: white is 1. A palette: the second colour is 1.
    const uint32_t one = format_.space == RasterSpace::Gray ? WHITE
                         : format_.palette.size() > 1      ? format_.palette[1]
                                                           : ~0u;
    std::memset(out, 0, format_.rowBytes(width));
    for (int x = 0; x < width; ++x)
      if ((row[x] & RGB_MASK) == one) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return;
  }
  switch (format_.space) {
    case RasterSpace::Gray:
      // Every colour is grey here, so the low byte, blue, equals red and green and serves as the
      // level.
      for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(row[x]);
      return;
    case RasterSpace::Indexed: {
      // The index is looked up again only when the colour changes, so a run reuses it.
      uint32_t last = row[0] & RGB_MASK;
      int index = colours_.find(last);
      for (int x = 0; x < width; ++x) {
        if ((row[x] & RGB_MASK) != last) {
          last = row[x] & RGB_MASK;
          index = colours_.find(last);
        }
        out[x] = static_cast<uint8_t>(index);
      }
      return;
    }
    case RasterSpace::Rgb:
      for (int x = 0; x < width; ++x) {
        out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
        out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(row[x]);
      }
      return;
  }
}

}  // namespace quorlin::platform::print
