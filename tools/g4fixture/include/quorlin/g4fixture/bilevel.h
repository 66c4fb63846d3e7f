// A bilevel picture held as packed rows (most significant bit first, 1 is
// black), with PBM and TIFF input and output and a drawing generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorlin::g4fixture {

class Bilevel {
 public:
  Bilevel() = default;
  Bilevel(int32_t width, int32_t height);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  size_t rowBytes() const { return rowBytes_; }
  const uint8_t* row(int32_t y) const { return bits_.data() + rowBytes_ * static_cast<size_t>(y); }
  uint8_t* row(int32_t y) { return bits_.data() + rowBytes_ * static_cast<size_t>(y); }

  bool black(int32_t x, int32_t y) const {
    return (row(y)[x >> 3] >> (7 - (x & 7))) & 1;
  }
  void set(int32_t x, int32_t y, bool isBlack = true);
  // Sets pixels that fall inside the picture; others are ignored.
  void plot(int32_t x, int32_t y);
  void fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);  // [x0, x1) × [y0, y1)
  void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness);
  void circle(int32_t cx, int32_t cy, int32_t radius, int32_t thickness);

  // True when the square [x0, x0 + size) × [y0, y0 + size) has no black pixel.
  bool allWhite(int32_t x0, int32_t y0, int32_t size) const;
  // The black runs of a line as (start, end) pairs, end the first pixel after.
  std::vector<std::pair<int32_t, int32_t>> runs(int32_t y) const;
  // The picture grown with white columns on the right and lines at the bottom.
  Bilevel padded(int32_t width, int32_t height) const;

  bool operator==(const Bilevel&) const = default;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t rowBytes_ = 0;
  std::vector<uint8_t> bits_;
};

// "" when the pictures are equal; else their size or first differing line, with its runs.
std::string describeDifference(const Bilevel& got, const Bilevel& want);

// Binary PBM (P4).
Bilevel parsePbm(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> pbmBytes(const Bilevel& picture);

// A bilevel TIFF decoded by libtiff (strips or tiles, either photometric).
Bilevel readTiff(const std::string& path);
// A picture file: PBM, or anything else read as TIFF.
Bilevel readPicture(const std::string& path);

// A drawing-like picture: a frame, grid lines, strokes, circles and rows of
// text-like marks, from a seed. Strokes are at most `longestStroke` pixels
// long, or a quarter of the width when it is 0: then the ink on a line grows
// with the width, and a large picture is far denser than a scanned sheet
// (its Group 4 coding at 32000 x 24000 is only 6:1). With a fixed length the
// density stays that of the whole picture whatever its size.
Bilevel makeDrawing(int32_t width, int32_t height, uint32_t seed, int32_t longestStroke = 0);

}  // namespace quorlin::g4fixture
