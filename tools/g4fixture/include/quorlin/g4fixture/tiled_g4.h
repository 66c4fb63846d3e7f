// Group 4 tiles coded by libtiff and the two tiled containers written around
// them: EDMICS (512 × 512, most significant bit first, directory by tile
// number) and Intergraph (T × T, least significant bit first, directory by
// position).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorlin/g4fixture/bilevel.h"

namespace quorlin::g4fixture {

enum class FillOrder { MostSignificantFirst, LeastSignificantFirst };

constexpr int32_t EDMICS_TILE_SIZE = 512;
// An entry giving fewer bytes than this stands for an all-white tile.
constexpr uint32_t SHORTEST_CODED_TILE = 67;

// The picture cut into tileSize × tileSize tiles (edge tiles padded white),
// each Group 4 coded by libtiff and read back raw, row by row from the top left.
std::vector<std::vector<uint8_t>> encodeTiles(const Bilevel& picture, int32_t tileSize,
                                              FillOrder order);

// A tiled Group 4 TIFF of the picture (tile size a multiple of 16).
void writeTiledTiff(const Bilevel& picture, int32_t tileSize, FillOrder order,
                    const std::string& path);

struct EdmicsEntry {
  uint16_t numberWord = 0;  // tile number in bits 0-14, a flag in bit 15
  std::vector<uint8_t> data;
  int32_t declaredBytes = -1;  // the entry's byte count; -1: data.size()
};

struct EdmicsOptions {
  bool emptyAsShort = false;  // all-white tiles get a 0-byte entry and no data
  bool flagBit = false;       // set bit 15 of every tile-number word
  uint32_t shuffleSeed = 0;   // nonzero: the directory in a shuffled order
  // Tile numbers given a second, later entry whose data code an all-black
  // tile; each takes the entry of an all-white tile, which then has none.
  std::vector<int32_t> duplicates;
};

// The directory entries, in file order, for a picture. Codings shorter than
// SHORTEST_CODED_TILE are padded with zero bytes so that they are read.
std::vector<EdmicsEntry> edmicsEntries(const Bilevel& picture, const EdmicsOptions& options);
// The file: 128-byte header, directory, data in directory order. The width
// stored is bytesPerLine = ⌈width / 8⌉.
std::vector<uint8_t> edmicsFile(int32_t width, int32_t height,
                                const std::vector<EdmicsEntry>& entries);

struct IntergraphEntry {
  std::vector<uint8_t> data;
  int32_t declaredBytes = -1;  // -1: data.size()
};

struct IntergraphOptions {
  int32_t tileSize = 512;
  bool emptyAsShort = false;
  uint32_t shuffleSeed = 0;  // nonzero: tile data stored in a shuffled order
  uint16_t headerWords = 254;  // w: the data start is 2w + 4
};

// Directory entries in position order (row × tiles across + column), padded
// like EDMICS entries.
std::vector<IntergraphEntry> intergraphEntries(const Bilevel& picture,
                                               const IntergraphOptions& options);
std::vector<uint8_t> intergraphFile(uint32_t width, uint32_t height,
                                    const std::vector<IntergraphEntry>& entries,
                                    const IntergraphOptions& options);

// Byte offsets inside an Intergraph file as intergraphFile lays it out.
struct IntergraphLayout {
  size_t dataStart;
  size_t tileHeader;
  size_t directory;
};
IntergraphLayout intergraphLayout(const IntergraphOptions& options);

}  // namespace quorlin::g4fixture
