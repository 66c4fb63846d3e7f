/*
 * Builds inputs and checks for the Group 4 decoder tests. Hand-written bit strings become bytes in
 * either bit order, and pictures are drawn into a grid of one byte per pixel and turned into run
 * lists. libtiff codes a picture as one Group 4 strip whose raw bytes the decoder can read.
 * Decoder output comes back through takeRunImage, which reads a run image line by line, checks
 * each run and frees the image, so a test compares plain RunLines from both sides. Random pictures
 * depend only on their seed, so a failing case can be rebuilt from it.
 */
#include "g4_test_support.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "quorlin/filters/run_image.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::g4test {

// Mirrors the bits of each byte: bit k moves to bit 7 - k, so 0x01 becomes 0x80 and 0xC0 becomes
// 0x03. Applying it twice gives back the input.
std::vector<uint8_t> reverseBits(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  for (uint8_t byte : bytes) {
    uint8_t reversed = 0;
    for (int k = 0; k < 8; ++k) reversed |= static_cast<uint8_t>(((byte >> k) & 1) << (7 - k));
    out.push_back(reversed);
  }
  return out;
}

std::vector<uint8_t> bitsToBytes(std::string_view bits, BitOrder order) {
  std::vector<uint8_t> bytes;
  // used starts at 8 so that the first bit opens a byte. Each new byte starts as 0xFF and only '0'
  // bits are cleared, which leaves the unused tail of the last byte as 1 bits: "101" gives 0xBF.
  // Any character other than '0' or a space counts as a 1 bit.
  int used = 8;
  for (char bit : bits) {
    if (bit == ' ') continue;
    if (used == 8) {
      bytes.push_back(0xFF);
      used = 0;
    }
    if (bit == '0') bytes.back() &= static_cast<uint8_t>(~(0x80u >> used));
    ++used;
  }
  // Bytes are always built most-significant-first; the other order is the same bits with each byte
  // mirrored.
  return order == BitOrder::MostSignificantFirst ? bytes : reverseBits(bytes);
}

RunLines takeRunImage(HGLOBAL image, int32_t width, int32_t height) {
  RunLines lines;
  EXPECT_NE(image, 0u);
  if (image == 0) return lines;
  {
    auto reader = RunImageReader::open(image);
    EXPECT_TRUE(reader.ok());
    if (reader.ok()) {
      EXPECT_EQ(reader->width(), width);
      EXPECT_EQ(reader->height(), height);
      const Status status = reader->forEachLine([&](uint32_t, std::span<const RunPair> pairs) {
        auto& line = lines.emplace_back();
        // previousEnd starts at 0, so a negative first start fails. Runs may touch, with an end
        // equal to the next start, but they may not overlap or go backwards.
        int32_t previousEnd = 0;
        for (const RunPair& pair : pairs) {
          EXPECT_LE(previousEnd, pair.start);
          EXPECT_LT(pair.start, pair.end);
          EXPECT_LE(pair.end, width);
          previousEnd = pair.end;
          line.push_back({pair.start, pair.end});
        }
        return true;
      });
      EXPECT_TRUE(status.ok());
    }
  }
  // Every non-null image is freed here, even when the reader failed to open, so callers must not
  // use the handle afterwards.
  freeRunImage(image);
  // If the reader failed, lines is empty and this check fails unless height is 0.
  EXPECT_EQ(lines.size(), size_t(height));
  return lines;
}

RunLines decodeTile(std::span<const uint8_t> bytes, int32_t width, int32_t height,
                    BitOrder order) {
  return takeRunImage(DecodeG4TileBytes(bytes, width, height, order), width, height);
}

void Picture::fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Clipping lets callers pass corners outside the picture, including negative ones; an empty or
  // inverted rectangle fills nothing.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) at(x, y) = 1;
}

RunLines runsOf(const Picture& picture) {
  RunLines lines(picture.height);
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = &picture.black[size_t(y) * size_t(picture.width)];
    // Collects maximal spans of nonzero bytes: a row 0,1,1,0,1 gives [1,3) and [4,5).
    for (int32_t x = 0; x < picture.width;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < picture.width && row[x]) ++x;
      lines[y].push_back({start, x});
    }
  }
  return lines;
}

RunLines runsOfPackedRows(std::span<const uint8_t> rows, int32_t width, int32_t height) {
  Picture picture(width, height);
  // Each packed row uses whole bytes, so a width of 10 has a stride of 2 and the last 6 bits of
  // each row are ignored. Pixel 9 is bit 6 of byte 1.
  const size_t stride = (size_t(width) + 7) / 8;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      picture.at(x, y) = (rows[y * stride + x / 8] >> (7 - x % 8)) & 1;
  return runsOf(picture);
}

Picture drawingPicture(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  // Returns a value in [0, limit). A limit of 0 or less is treated as 1 and yields 0, which avoids
  // a modulo by zero.
  auto below = [&](int32_t limit) { return int32_t(random() % uint32_t(std::max(limit, 1))); };
  Picture picture(width, height);
  // A frame 3 pixels thick on all four sides.
  picture.fill(0, 0, width, 3);  // frame
  picture.fill(0, height - 3, width, height);
  picture.fill(0, 0, 3, height);
  picture.fill(width - 3, 0, width, height);
  // The number of shapes grows with the area. For 1000 × 1000 that is 26 straight lines, 6 circle
  // and slant pairs, and 51 lettering blocks.
  const int32_t area = width * height;
  for (int32_t k = 0; k < 1 + area / 40000; ++k) {  // straight lines
    const int32_t thick = 1 + below(4);
    if (random() % 2) {
      const int32_t y = below(height), x = below(width);
      picture.fill(x, y, x + below(width), y + thick);
    } else {
      const int32_t y = below(height), x = below(width);
      picture.fill(x, y, x + thick, y + below(height));
    }
  }
  for (int32_t k = 0; k < 1 + area / 200000; ++k) {  // circles and slanted lines
    const double cx = below(width), cy = below(height), r = 5 + below(200);
    // Steps of 0.5 / r radians put consecutive points about half a pixel apart, and 6.3 is just
    // past a full turn, so the circle closes. Each point is a 2 × 2 dot.
    for (double t = 0; t < 6.3; t += 0.5 / r)
      picture.fill(int32_t(cx + r * std::cos(t)), int32_t(cy + r * std::sin(t)),
                   int32_t(cx + r * std::cos(t)) + 2, int32_t(cy + r * std::sin(t)) + 2);
    const int32_t x = below(width), y = below(height), dx = below(300) - 150;
    for (int32_t s = 0; s < 300; ++s) picture.fill(x + s * dx / 300, y + s, x + s * dx / 300 + 2, y + s + 1);
  }
  for (int32_t k = 0; k < 1 + area / 20000; ++k) {  // lettering: small blocks of strokes
    const int32_t x = below(width), y = below(height);
    // Eight character cells 9 pixels apart, each with 5 stroke positions. Each stroke is drawn
    // with a chance of one in three, down to y + 12.
    for (int32_t c = 0; c < 8; ++c)
      for (int32_t s = 0; s < 5; ++s)
        if (random() % 3 == 0) picture.fill(x + c * 9 + s, y + below(10), x + c * 9 + s + 1 + below(5), y + 12);
  }
  return picture;
}

Picture runLengthPicture(int32_t width, int32_t height) {
  Picture picture(width, height);
  // length carries over from row to row and wraps after 2699, so every length from 0 to 2699
  // appears. Even rows start white and odd rows black, offset by y % 3. A run of 0 draws nothing
  // but still flips the colour.
  int32_t length = 0;
  for (int32_t y = 0; y < height; ++y) {
    int32_t x = y % 3;
    bool black = y % 2 == 1;
    while (x < width) {
      const int32_t run = length;
      length = (length + 1) % 2700;
      if (black) picture.fill(x, y, x + run, y + 1);
      x += run;
      black = !black;
    }
  }
  return picture;
}

Picture noisePicture(int32_t width, int32_t height, uint32_t seed, int blackPercent) {
  std::mt19937 random(seed);
  Picture picture(width, height);
  // A pixel is black when a draw modulo 100 is below blackPercent, so 0 gives an all-white picture
  // and 100 an all-black one.
  for (uint8_t& pixel : picture.black) pixel = int(random() % 100) < blackPercent;
  return picture;
}

// Writes the picture to a temporary TIFF file, then reopens it and returns strip 0 undecoded.
std::vector<uint8_t> encodeWithLibtiff(const Picture& picture, BitOrder order) {
  quorlin::testing::TempDir dir;
  const std::string path = dir.file("picture.tif");
  TIFF* out = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(out, nullptr);
  if (!out) return {};
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // With MINISWHITE a 1 bit is black, which matches the packing below, where black pixels set
  // bits.
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // The fill order decides the bit order inside each stored byte, so the raw strip comes out in
  // the requested order.
  TIFFSetField(out, TIFFTAG_FILLORDER,
               order == BitOrder::MostSignificantFirst ? FILLORDER_MSB2LSB : FILLORDER_LSB2MSB);
  // One strip for the whole picture, so all the coded data is in strip 0.
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, uint32_t(picture.height));
  std::vector<uint8_t> row((size_t(picture.width) + 7) / 8);
  for (int32_t y = 0; y < picture.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < picture.width; ++x)
      if (picture.black[size_t(y) * size_t(picture.width) + size_t(x)])
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
    EXPECT_EQ(TIFFWriteScanline(out, row.data(), uint32_t(y), 0), 1);
  }
  // Closing writes the coded strip out before the file is reopened for reading.
  TIFFClose(out);
  TIFF* in = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(in, nullptr);
  if (!in) return {};
  uint64_t* sizes = nullptr;
  TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &sizes);
  // If the byte-count tag is missing, raw stays empty and an empty vector is returned.
  std::vector<uint8_t> raw(sizes ? size_t(sizes[0]) : 0);
  EXPECT_EQ(TIFFReadRawStrip(in, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
  TIFFClose(in);
  return raw;
}

}  // namespace quorlin::g4test
