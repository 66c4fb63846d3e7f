// quorlin_samples OUTDIR: writes sample pictures and a table for the main job:
// BMP pictures of 1, 4 (run-length), 8, 8 (run-length), 24 and 32 bits, and a
// dBase table. (Tiled Group 4 drawings come from the Group 4 fixture maker.)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A w-by-h picture stored row-major, one 0xRRGGBB value per pixel; at(x, y) reads index y * width
// + x, so x must be below width and y below height.
struct Picture {
  int width;
  int height;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top-down
  uint32_t& at(int x, int y) { return rgb[static_cast<size_t>(y) * width + x]; }
};

// Appends v as two bytes, low byte first, which is the little-endian order that both BMP and dBase
// headers use; bits above 16 are dropped.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// Appends v as four little-endian bytes by writing its low half, then its high half.
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Writes the bytes to path in binary mode; false when the file cannot be opened or the write
// fails.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Red grows from left to right, green from top to bottom, and blue falls as red rises. A black
// ring sits around the centre at radius h / 3; for 800 by 600 it covers distances between 194 and
// 206. w and h must both exceed 1, or the divisions are by zero.
Picture gradient(int w, int h) {
  Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t r = 255u * x / (w - 1), g = 255u * y / (h - 1), b = 255u - r / 2;
      const bool ring = std::abs(std::hypot(x - w / 2.0, y - h / 2.0) - h / 3.0) < 6;
      p.at(x, y) = ring ? 0x000000 : r << 16 | g << 8 | b;
    }
  return p;
}

// Colour index of a pixel in a small palette built from the picture's bands.
std::vector<uint32_t> bandPalette(int entries) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < entries; ++i) {
    // Spreads v evenly from 0 to 255: with 16 entries, entry 5 gets v = 85, so red 85, green 170
    // and blue 255; entries must be at least 2.
    const uint32_t v = static_cast<uint32_t>(255 * i / (entries - 1));
    palette.push_back(v << 16 | (255 - v) << 8 | ((v * 3) & 0xFF));
  }
  return palette;
}

// Builds the 14-byte file header and the 40-byte info header, then the palette as four-byte
// entries; the pixels start at 54 plus four bytes per palette entry, so at 62 for a two-colour
// palette.
std::string bmpHeader(int w, int h, int bits, uint32_t compression, const std::vector<uint32_t>& palette,
                      size_t pixelBytes) {
  std::string out = "BM";
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  put32(out, offset + static_cast<uint32_t>(pixelBytes));
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(w));
  // A positive height marks the rows as stored bottom-up, which is why every pixel writer here
  // walks the rows from the last one.
  put32(out, static_cast<uint32_t>(h));
  put16(out, 1);
  put16(out, static_cast<uint32_t>(bits));
  // 0 stores raw pixels; 1 and 2 are the BMP run-length codings for 8 and 4 bits.
  put32(out, compression);
  put32(out, static_cast<uint32_t>(pixelBytes));
  // Horizontal and vertical resolution, in pixels per metre.
  put32(out, 3780);
  put32(out, 3780);
  // Colours used equals the palette size; the next field, important colours, is 0.
  put32(out, static_cast<uint32_t>(palette.size()));
  put32(out, 0);
  // Each entry is written as a little-endian 0xRRGGBB, giving blue, green, red and a zero byte,
  // the order BMP palettes use.
  for (uint32_t c : palette) put32(out, c & 0xFFFFFF);
  return out;
}

// Indexes of a banded picture: diagonal stripes and a frame.
std::vector<std::vector<uint8_t>> bands(int w, int h, int colours) {
  // Pixels within 8 of any edge get index 0 as a frame. Inside it, the index steps by one every 24
  // along x + y and wraps at colours, so (30, 30) gets 60 / 24 = 2 modulo colours.
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rows[static_cast<size_t>(y)][static_cast<size_t>(x)] =
          (x < 8 || y < 8 || x >= w - 8 || y >= h - 8) ? 0 : static_cast<uint8_t>(((x + y) / 24) % colours);
  return rows;
}

std::string packedRows(const std::vector<std::vector<uint8_t>>& rows, int bits) {
  std::string out;
  const int w = static_cast<int>(rows[0].size());
  // Rows are padded to a multiple of four bytes: 640 pixels take 80 bytes at 1 bit, 320 at 4 bits
  // and 640 at 8 bits.
  const size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    std::string row(stride, '\0');
    for (int x = 0; x < w; ++x) {
      const uint8_t v = (*it)[static_cast<size_t>(x)];
      // At 4 bits the even pixel fills the high nibble; at 1 bit pixel 0 is the top bit of its
      // byte, and only nonzero indexes set a bit.
      if (bits == 8) row[static_cast<size_t>(x)] = static_cast<char>(v);
      else if (bits == 4) row[static_cast<size_t>(x / 2)] |= static_cast<char>(x % 2 ? v : v << 4);
      else if (v) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    out += row;
  }
  return out;
}

// Run-length coding in encoded runs only: count, value (two pixels for 4 bits).
std::string runLengthRows(const std::vector<std::vector<uint8_t>>& rows, int bits) {
  std::string out;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const auto& row = *it;
    for (size_t x = 0; x < row.size();) {
      // A run stops at a different value, at the row end or at 255 pixels, since the count is one
      // byte; runs never cross rows and no absolute runs are written.
      size_t n = 1;
      while (x + n < row.size() && row[x + n] == row[x] && n < 255) ++n;
      out += static_cast<char>(n);
      // For 4 bits the value byte repeats the index in both nibbles, so every pixel of the run
      // gets the same colour.
      out += static_cast<char>(bits == 8 ? row[x] : (row[x] << 4 | row[x]));
      x += n;
    }
    out += std::string("\0\0", 2);  // end of line
  }
  out += std::string("\0\1", 2);  // end of bitmap
  return out;
}

bool writeIndexedBmp(const std::string& path, int bits, bool runLength) {
  // colours is 2, 16 or 256 for 1, 4 and 8 bits, so every index from bands fits the palette.
  const int w = 640, h = 480, colours = 1 << bits;
  const auto rows = bands(w, h, colours);
  const std::string pixels = runLength ? runLengthRows(rows, bits) : packedRows(rows, bits);
  const uint32_t compression = runLength ? (bits == 8 ? 1 : 2) : 0;
  // The two-colour picture draws its frame, index 0, in white and the other stripes in black.
  std::vector<uint32_t> palette = bits == 1 ? std::vector<uint32_t>{0xFFFFFF, 0x000000} : bandPalette(colours);
  return writeFile(path, bmpHeader(w, h, bits, compression, palette, pixels.size()) + pixels);
}

bool writeTrueColourBmp(const std::string& path, int bits) {
  Picture p = gradient(800, 600);
  // Rows pad to four bytes: 800 pixels take 2400 bytes at 24 bits and 3200 at 32.
  const size_t stride = (static_cast<size_t>(p.width) * bits / 8 + 3) / 4 * 4;
  std::string pixels;
  for (int y = p.height - 1; y >= 0; --y) {
    std::string row(stride, '\0');
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.at(x, y);
      // Bytes go blue, green, red from the low byte of c; at 32 bits the fourth byte of each pixel
      // stays zero.
      for (int k = 0; k < bits / 8 && k < 3; ++k)
        row[static_cast<size_t>(x * bits / 8 + k)] = static_cast<char>((c >> (8 * k)) & 0xFF);
    }
    pixels += row;
  }
  return writeFile(path, bmpHeader(p.width, p.height, bits, 0, {}, pixels.size()) + pixels);
}

bool writeTable(const std::string& path) {
  struct Field {
    const char* name;
    char type;
    uint8_t length;
    uint8_t decimals;
  };
  const Field fields[] = {{"PARTNO", 'C', 10, 0}, {"TITLE", 'C', 28, 0}, {"QTY", 'N', 6, 0},
                          {"WEIGHT", 'N', 9, 2}, {"ISSUED", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
  const int records = 600;
  // Each record starts with a one-byte deletion flag, so the length is 1 plus the field lengths: 1
  // + 10 + 28 + 6 + 9 + 8 + 1 = 63.
  uint16_t recordLength = 1;
  for (const Field& f : fields) recordLength = static_cast<uint16_t>(recordLength + f.length);
  // The 32-byte file header, 32 bytes per field descriptor and the 0x0D terminator: 32 + 6 * 32 +
  // 1 = 225.
  const uint16_t headerLength = static_cast<uint16_t>(32 + 32 * std::size(fields) + 1);
  std::string out;
  // A version byte, followed by the three bytes of the last-update stamp.
  out += '\x03';
  out += static_cast<char>(126);
  out += '\x0C';
  out += '\x0C';
  put32(out, records);
  put16(out, headerLength);
  put16(out, recordLength);
  // Pads the file header out to its 32 bytes.
  out += std::string(20, '\0');
  for (const Field& f : fields) {
    // Field names take 11 bytes, zero-padded; the names here are at most 6 characters.
    std::string name(11, '\0');
    for (size_t i = 0; f.name[i]; ++i) name[i] = f.name[i];
    out += name;
    out += f.type;
    out += std::string(4, '\0');
    out += static_cast<char>(f.length);
    out += static_cast<char>(f.decimals);
    out += std::string(14, '\0');
  }
  out += '\x0D';
  const char* words[] = {"Bracket", "Flange", "Shaft", "Bearing housing", "Cover plate", "Gasket", "Spacer"};
  for (int r = 0; r < records; ++r) {
    char row[256];
    // The format fills exactly recordLength characters. It starts with the space that flags a
    // record as not deleted. Each field then follows in its width: text left-justified, numbers
    // right-justified, the date as YYYYMMDD. The longest title, Bearing housing 40, fits its 28.
    std::snprintf(row, sizeof row, " %-10s%-28s%6d%9.2f%04d%02d%02d%c", ("P-" + std::to_string(10000 + r)).c_str(),
                  (std::string(words[r % 7]) + " " + std::to_string(r % 40 + 1)).c_str(), (r * 37) % 500,
                  (r % 90) * 1.25, 1990 + r % 30, r % 12 + 1, r % 28 + 1, r % 3 ? 'T' : 'F');
    // Copies recordLength bytes, leaving out snprintf's terminating zero.
    out += std::string(row, recordLength);
  }
  // 0x1A marks the end of the dBase file.
  out += '\x1A';
  return writeFile(path, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorlin_samples OUTDIR\n");
    // 2 for a wrong argument count; 1 when any file could not be written.
    return 2;
  }
  const std::string dir = argv[1];
  // Each call comes before && ok, so a failed write does not stop the later ones from running; ok
  // ends false if any of them failed.
  bool ok = writeIndexedBmp(dir + "/bands1.bmp", 1, false);
  ok = writeIndexedBmp(dir + "/bands4rle.bmp", 4, true) && ok;
  ok = writeIndexedBmp(dir + "/bands8.bmp", 8, false) && ok;
  ok = writeIndexedBmp(dir + "/bands8rle.bmp", 8, true) && ok;
  ok = writeTrueColourBmp(dir + "/gradient24.bmp", 24) && ok;
  ok = writeTrueColourBmp(dir + "/gradient32.bmp", 32) && ok;
  ok = writeTable(dir + "/parts.dbf") && ok;
  if (!ok) std::fprintf(stderr, "quorlin_samples: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
