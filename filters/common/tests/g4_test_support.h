// Helpers shared by the Group 4 decoder tests: bit strings written by hand,
// reading a decoded run image back, pictures, and libtiff as encoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "g4_reference_decoder.h"
#include "quorlin/filters/g4_tile_decoder.h"

namespace quorlin::g4test {

// Bytes holding `bits` ('0' and '1'; spaces ignored) in reading order, the
// last byte filled up with 1 bits; bit-reversed for least-significant-first.
std::vector<uint8_t> bitsToBytes(std::string_view bits,
                                 BitOrder order = BitOrder::MostSignificantFirst);

std::vector<uint8_t> reverseBits(std::span<const uint8_t> bytes);

// Reads a tile's run image back and frees it, checking its header and that
// it holds exactly `height` records of ascending runs within the width.
RunLines takeRunImage(HGLOBAL image, int32_t width, int32_t height);

// DecodeG4TileBytes, read back with takeRunImage.
RunLines decodeTile(std::span<const uint8_t> bytes, int32_t width, int32_t height,
                    BitOrder order = BitOrder::MostSignificantFirst);

// A bilevel picture, one byte a pixel, nonzero black.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> black;

  Picture(int32_t w, int32_t h) : width(w), height(h), black(size_t(w) * size_t(h)) {}
  uint8_t& at(int32_t x, int32_t y) { return black[size_t(y) * size_t(width) + size_t(x)]; }
  void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1);  // [x0,x1) × [y0,y1), clipped
};

RunLines runsOf(const Picture& picture);
// Rows of libtiff's packed pixels (most significant bit leftmost, 1 black).
RunLines runsOfPackedRows(std::span<const uint8_t> rows, int32_t width, int32_t height);

// Lines, frames, circles and lettering of a technical drawing.
Picture drawingPicture(int32_t width, int32_t height, uint32_t seed);
// Runs of every length from 0 to past 2560 pixels, both colours.
Picture runLengthPicture(int32_t width, int32_t height);
Picture noisePicture(int32_t width, int32_t height, uint32_t seed, int blackPercent);

// The picture coded by libtiff as one Group 4 strip, its raw bytes as stored
// in a file of the given fill order.
std::vector<uint8_t> encodeWithLibtiff(const Picture& picture, BitOrder order);

}  // namespace quorlin::g4test
