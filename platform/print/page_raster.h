// A printed page's pixels as the PDF image that holds them with the fewest
// bits: one bit for at most two colours (grey black and white, or two
// entries of a palette), eight-bit grey for greys, an eight-bit palette for
// at most 256 colours, else eight-bit RGB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorlin::platform {
class PixelSurface;
}

namespace quorlin::platform::print {

enum class RasterSpace { Gray, Indexed, Rgb };

struct RasterFormat {
  RasterSpace space = RasterSpace::Gray;
  int bitsPerComponent = 1;
  std::vector<uint32_t> palette;  // rgb words 0x00RRGGBB, for Indexed

  int componentsPerPixel() const { return space == RasterSpace::Rgb ? 3 : 1; }
  size_t rowBytes(int width) const;
};

// Up to 256 distinct colours, each with its index in the order first seen.
class ColourSet {
 public:
  static constexpr size_t MAX_COLOURS = 256;
  // Its index, or -1 when the colour is not in the set.
  int find(uint32_t rgb) const;
  // False when the set is full and the colour is not in it.
  bool add(uint32_t rgb);
  const std::vector<uint32_t>& colours() const { return colours_; }

 private:
  static constexpr size_t SLOTS = 1024;  // a power of two, well above MAX_COLOURS
  static size_t slotOf(uint32_t rgb) { return (rgb * 2654435761u) >> 22; }
  std::array<int16_t, SLOTS> index_ = filledSlots();
  std::vector<uint32_t> colours_;
  static std::array<int16_t, SLOTS> filledSlots() {
    std::array<int16_t, SLOTS> slots{};
    slots.fill(-1);
    return slots;
  }
};

// Reads a 32-bit page and writes its rows in the chosen format.
class PageRaster {
 public:
  // Looks at every pixel once to choose the format.
  explicit PageRaster(const PixelSurface& page);
  const RasterFormat& format() const { return format_; }
  int width() const;
  int height() const;
  // Row y, rowBytes(width) bytes, most significant bit first for one bit.
  void packRow(int y, uint8_t* out) const;

 private:
  const PixelSurface& page_;
  RasterFormat format_;
  ColourSet colours_;
};

}  // namespace quorlin::platform::print
