/*
 * Produces Group 4 fax-coded tiles of a Bilevel picture with libtiff and lays them out as the byte
 * images built by edmicsFile and intergraphFile. encodeTiles cuts the picture into square tiles in
 * row-major order. Sizes that are multiples of 16 go through one tiled TIFF, others through a
 * one-strip TIFF per tile; in both cases the raw coded bytes are read back from a temporary file.
 * edmicsEntries and intergraphEntries turn those codings into entries, with options for short
 * all-white entries, shuffling and duplicate numbers. The two file writers put a header and a
 * directory of counts or offsets in front of the entries' data.
 */
#include "quorlin/g4fixture/tiled_g4.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>

namespace quorlin::g4fixture {

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using UniqueTiff = std::unique_ptr<TIFF, TiffCloser>;

// A temporary file name, removed again when it goes out of scope.
class TempPath {
 public:
  // mkstemp creates the file, which reserves a unique name. The descriptor is closed because
  // libtiff opens the file again by name. Throws when no file can be made.
  TempPath() {
    std::string pattern = (std::filesystem::temp_directory_path() / "g4fixture-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    ::close(fd);
    path_ = pattern;
  }
  ~TempPath() { ::unlink(path_.c_str()); }
  // Not copyable, so only one owner unlinks the file.
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

UniqueTiff openTiff(const std::string& path, const char* mode) {
  UniqueTiff tiff(TIFFOpen(path.c_str(), mode));
  if (!tiff) throw std::runtime_error("libtiff cannot open " + path);
  return tiff;
}

// MINISWHITE makes a set bit black, matching tileBits, which sets a bit for each black pixel. The
// order argument only chooses the FILLORDER tag; the bits handed in are always packed most
// significant first.
void setBilevelG4Fields(TIFF* tiff, uint32_t width, uint32_t height, FillOrder order) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_FILLORDER,
               order == FillOrder::LeastSignificantFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
}

// The tile at (x0, y0) as packed rows of ⌈size / 8⌉ bytes, white past the picture.
std::vector<uint8_t> tileBits(const Bilevel& picture, int32_t x0, int32_t y0, int32_t size) {
  // Example: size 20 gives 3 bytes a row and 60 in all. At x0 = 40 in a 50-wide picture only 10
  // columns are copied, and the rest stay 0, which is white.
  const size_t rowBytes = (static_cast<size_t>(size) + 7) / 8;
  std::vector<uint8_t> bits(rowBytes * static_cast<size_t>(size), 0);
  const int32_t across = std::min(size, picture.width() - x0);
  // Rows past the picture's bottom are left all white.
  for (int32_t y = 0; y < size && y0 + y < picture.height(); ++y) {
    uint8_t* out = bits.data() + rowBytes * static_cast<size_t>(y);
    int32_t x = 0;
    // When the tile starts on a byte boundary, whole bytes are copied from the picture's row. The
    // loop below then does the remaining pixels one by one, or all of them when the start is not
    // aligned.
    if (x0 % 8 == 0) {
      for (; x + 8 <= across; x += 8) out[x >> 3] = picture.row(y0 + y)[(x0 + x) >> 3];
    }
    for (; x < across; ++x)
      if (picture.black(x0 + x, y0 + y)) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  return bits;
}

// Returns the tile's or strip's coded bytes as stored, without decoding, sized by the byte-count
// tag. Throws if the tag is missing or the read comes up short.
std::vector<uint8_t> readRaw(TIFF* tiff, uint32_t index, bool tiled) {
  uint64_t* counts = nullptr;
  TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts);
  if (!counts) throw std::runtime_error("libtiff gives no byte counts");
  std::vector<uint8_t> data(static_cast<size_t>(counts[index]));
  const tmsize_t got = tiled ? TIFFReadRawTile(tiff, index, data.data(), tmsize_t(data.size()))
                             : TIFFReadRawStrip(tiff, index, data.data(), tmsize_t(data.size()));
  if (got != static_cast<tmsize_t>(data.size())) throw std::runtime_error("short raw read");
  return data;
}

// One tile coded as a one-strip image, for tile sizes that TIFF tiles cannot take.
std::vector<uint8_t> encodeStripTile(const std::vector<uint8_t>& bits, int32_t size,
                                     FillOrder order) {
  TempPath temp;
  {
    // The writer's scope closes the file, so everything is written out before it is opened again
    // for reading.
    UniqueTiff tiff = openTiff(temp.path(), "w");
    setBilevelG4Fields(tiff.get(), size, size, order);
    // Rows per strip equal to the tile size keep the whole tile in strip 0.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, size);
    if (TIFFWriteEncodedStrip(tiff.get(), 0, const_cast<uint8_t*>(bits.data()),
                              tmsize_t(bits.size())) < 0)
      throw std::runtime_error("libtiff cannot code a tile");
  }
  UniqueTiff tiff = openTiff(temp.path(), "r");
  return readRaw(tiff.get(), 0, false);
}

// Rounds up: 50 pixels in tiles of 16 need 4.
int32_t tilesFor(int32_t length, int32_t tileSize) { return (length + tileSize - 1) / tileSize; }

void putU16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  // Bounds check: at() throws std::out_of_range before either byte is written.
  bytes.at(at + 1);
  // Little-endian, low byte first. putU32 writes its low half first, so 0x12345678 becomes 78 56
  // 34 12.
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  putU16(bytes, at, value & 0xFFFF);
  putU16(bytes, at + 2, value >> 16);
}

// Both containers take an entry of fewer than 67 bytes for an all-white tile,
// so a small tile's coding is padded with zero bytes after its last line.
std::vector<uint8_t> paddedCoding(std::vector<uint8_t> coding) {
  // Zero bytes are only appended; a longer coding is returned unchanged.
  if (coding.size() < SHORTEST_CODED_TILE) coding.resize(SHORTEST_CODED_TILE, 0);
  return coding;
}

size_t declared(const std::vector<uint8_t>& data, int32_t declaredBytes) {
  // A negative declaredBytes means the data's own size. Any other value is written as the count,
  // even when it differs from the data.
  return declaredBytes < 0 ? data.size() : static_cast<size_t>(declaredBytes);
}

}  // namespace

void writeTiledTiff(const Bilevel& picture, int32_t tileSize, FillOrder order,
                    const std::string& path) {
  // TIFF tile sizes must be multiples of 16, so other sizes are refused here; encodeTiles codes
  // them as strips instead.
  if (tileSize <= 0 || tileSize % 16 != 0) throw std::invalid_argument("TIFF tiles need 16 | T");
  UniqueTiff tiff = openTiff(path, "w");
  setBilevelG4Fields(tiff.get(), picture.width(), picture.height(), order);
  TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, tileSize);
  TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, tileSize);
  const int32_t across = tilesFor(picture.width(), tileSize);
  for (int32_t r = 0; r < tilesFor(picture.height(), tileSize); ++r)
    for (int32_t c = 0; c < across; ++c) {
      auto bits = tileBits(picture, c * tileSize, r * tileSize, tileSize);
      // Tiles are numbered row-major, r * across + c, which is the order encodeTiles reads them
      // back in.
      if (TIFFWriteEncodedTile(tiff.get(), static_cast<uint32_t>(r * across + c), bits.data(),
                               tmsize_t(bits.size())) < 0)
        throw std::runtime_error("libtiff cannot code a tile");
    }
}

std::vector<std::vector<uint8_t>> encodeTiles(const Bilevel& picture, int32_t tileSize,
                                              FillOrder order) {
  if (tileSize <= 0) throw std::invalid_argument("tile size must be positive");
  const int32_t across = tilesFor(picture.width(), tileSize);
  const int32_t down = tilesFor(picture.height(), tileSize);
  std::vector<std::vector<uint8_t>> tiles;
  // Both branches produce tiles in the same row-major order, with edge tiles padded white to the
  // full size.
  if (tileSize % 16 == 0) {
    TempPath temp;
    writeTiledTiff(picture, tileSize, order, temp.path());
    UniqueTiff tiff = openTiff(temp.path(), "r");
    for (int32_t t = 0; t < across * down; ++t)
      tiles.push_back(readRaw(tiff.get(), static_cast<uint32_t>(t), true));
    return tiles;
  }
  for (int32_t r = 0; r < down; ++r)
    for (int32_t c = 0; c < across; ++c)
      tiles.push_back(
          encodeStripTile(tileBits(picture, c * tileSize, r * tileSize, tileSize), tileSize, order));
  return tiles;
}

std::vector<EdmicsEntry> edmicsEntries(const Bilevel& picture, const EdmicsOptions& options) {
  const int32_t size = EDMICS_TILE_SIZE;
  const int32_t across = tilesFor(picture.width(), size);
  auto tiles = encodeTiles(picture, size, FillOrder::MostSignificantFirst);
  // flagBit sets the top bit of every number word. The low 15 bits stay the tile's row-major
  // index, which isWhite and the duplicate search map back to a position.
  const uint16_t flag = options.flagBit ? 0x8000 : 0;
  auto isWhite = [&](size_t t) {
    return picture.allWhite(static_cast<int32_t>(t % across) * size,
                            static_cast<int32_t>(t / across) * size, size);
  };
  std::vector<EdmicsEntry> entries;
  for (size_t t = 0; t < tiles.size(); ++t) {
    EdmicsEntry entry{static_cast<uint16_t>(t | flag), paddedCoding(std::move(tiles[t])), -1};
    // A short entry still gives a nonzero count: the first entry's count must be.
    if (options.emptyAsShort && isWhite(t)) entry.data.assign(2, 0);
    entries.push_back(std::move(entry));
  }
  // A nonzero seed gives the same order on every run; 0 keeps row-major order.
  if (options.shuffleSeed != 0) {
    std::mt19937 random(options.shuffleSeed);
    std::shuffle(entries.begin(), entries.end(), random);
  }
  if (options.duplicates.empty()) return entries;
  Bilevel black(size, size);
  black.fillRect(0, 0, size, size);
  // One all-black tile's coding, shared by every decoy.
  const auto blackTile = encodeTiles(black, size, FillOrder::MostSignificantFirst).at(0);
  for (int32_t number : options.duplicates) {
    // Each duplicate takes the place of one all-white entry whose own tile is neither this number
    // nor any other listed number. The entry count therefore stays the same, and no listed tile
    // loses its real entry.
    auto white = std::find_if(entries.begin(), entries.end(), [&](const EdmicsEntry& e) {
      const int32_t t = e.numberWord & 0x7FFF;
      return t != number && isWhite(static_cast<size_t>(t)) &&
             std::find(options.duplicates.begin(), options.duplicates.end(), t) ==
                 options.duplicates.end();
    });
    if (white == entries.end()) throw std::runtime_error("no all-white tile left for a duplicate");
    // The decoy goes last, after the tile's real entry, so that the real one is found first.
    entries.erase(white);
    entries.push_back({static_cast<uint16_t>(number | flag), blackTile, -1});
  }
  return entries;
}

std::vector<uint8_t> edmicsFile(int32_t width, int32_t height,
                                const std::vector<EdmicsEntry>& entries) {
  const uint32_t bytesPerLine = (static_cast<uint32_t>(width) + 7) / 8;
  // Example: width 100 gives 13 bytes a line. Height and bytes a line must each fit a 16-bit
  // header field.
  if (height > 0xFFFF || bytesPerLine > 0xFFFF) throw std::runtime_error("too large for EDMICS");
  const size_t directory = 128;
  // A 128-byte header, then 4 bytes an entry holding the number word and the byte count, in entry
  // order.
  std::vector<uint8_t> bytes(directory + 4 * entries.size(), 0);
  // Header: the directory's offset as 32 bits at 0, height at 4 and bytes a line at 6; every other
  // header byte stays zero.
  putU32(bytes, 0, directory);
  putU16(bytes, 4, static_cast<uint32_t>(height));
  putU16(bytes, 6, bytesPerLine);
  for (size_t k = 0; k < entries.size(); ++k) {
    const size_t count = declared(entries[k].data, entries[k].declaredBytes);
    if (count > 0xFFFF) throw std::runtime_error("a tile codes to more than 65535 bytes");
    putU16(bytes, directory + 4 * k, entries[k].numberWord);
    putU16(bytes, directory + 4 * k + 2, static_cast<uint32_t>(count));
  }
  // The data follows the directory in the same order as its entries, with no offsets of its own.
  for (const auto& entry : entries) bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
  return bytes;
}

std::vector<IntergraphEntry> intergraphEntries(const Bilevel& picture,
                                               const IntergraphOptions& options) {
  const int32_t size = options.tileSize;
  const int32_t across = tilesFor(picture.width(), size);
  // These tiles are coded least significant bit first, unlike the ones from edmicsEntries.
  auto tiles = encodeTiles(picture, size, FillOrder::LeastSignificantFirst);
  std::vector<IntergraphEntry> entries;
  for (size_t t = 0; t < tiles.size(); ++t) {
    const bool white = picture.allWhite(static_cast<int32_t>(t % across) * size,
                                        static_cast<int32_t>(t / across) * size, size);
    // An all-white tile can be given as empty data that declares 0 bytes.
    if (options.emptyAsShort && white) entries.push_back({{}, 0});
    else entries.push_back({paddedCoding(std::move(tiles[t])), -1});
  }
  return entries;
}

IntergraphLayout intergraphLayout(const IntergraphOptions& options) {
  // Example: 510 header words put the data origin at 1024. The other two places are that origin
  // and 128 bytes past it.
  const size_t dataStart = 2 * size_t{options.headerWords} + 4;
  return {dataStart, dataStart, dataStart + 128};
}

std::vector<uint8_t> intergraphFile(uint32_t width, uint32_t height,
                                    const std::vector<IntergraphEntry>& entries,
                                    const IntergraphOptions& options) {
  const IntergraphLayout layout = intergraphLayout(options);
  // Width and height are written at bytes 184 to 191, which must lie before the data origin.
  if (layout.dataStart < 192) throw std::runtime_error("header too short for its fields");
  std::vector<uint8_t> bytes(layout.directory + 12 * entries.size(), 0);
  putU16(bytes, 0, 0x0908);
  putU16(bytes, 2, options.headerWords);
  putU16(bytes, 4, 65);
  putU32(bytes, 184, width);
  putU32(bytes, 188, height);
  putU16(bytes, layout.tileHeader + 0, 1);
  putU16(bytes, layout.tileHeader + 2, 7);
  putU16(bytes, layout.tileHeader + 18, 24);
  putU32(bytes, layout.tileHeader + 120, static_cast<uint32_t>(options.tileSize));
  // placement is the order in which the data is laid out. The directory stays indexed by tile, so
  // a shuffle moves data but not directory slots.
  std::vector<size_t> placement(entries.size());
  std::iota(placement.begin(), placement.end(), size_t{0});
  if (options.shuffleSeed != 0) {
    std::mt19937 random(options.shuffleSeed);
    std::shuffle(placement.begin(), placement.end(), random);
  }
  for (size_t k : placement) {
    // Offsets count from dataStart, not from the start of the file. The 4 bytes at +4 of each
    // 12-byte slot stay zero.
    const size_t offset = bytes.size() - layout.dataStart;
    putU32(bytes, layout.directory + 12 * k, static_cast<uint32_t>(offset));
    putU32(bytes, layout.directory + 12 * k + 8,
           static_cast<uint32_t>(declared(entries[k].data, entries[k].declaredBytes)));
    bytes.insert(bytes.end(), entries[k].data.begin(), entries[k].data.end());
  }
  return bytes;
}

}  // namespace quorlin::g4fixture
