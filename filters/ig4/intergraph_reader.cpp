/*
 * Validates an Intergraph tiled Group 4 file once when it is opened, then decodes it tile by tile.
 * open reads the 534-byte header and finds the data start from the header's word count. At the
 * data start it checks the 128-byte tile header for the tiled Group 4 packet and the tile size,
 * builds the tile grid from the picture size, and makes sure the whole directory lies inside the
 * file. The reader keeps the open file, the grid and the data start. describe only copies grid
 * figures into the request, and readPicture rereads the directory and hands a per-tile decoder to
 * the shared tiled assembly.
 */
#include "intergraph_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/g4_tile_decoder.h"
#include "quorlin/filters/tiled_assembly.h"

namespace quorlin {

namespace {

// The tile header's packet type, subtype and data type of tiled Group 4 data.
constexpr uint16_t TILE_PACKET_TYPE = 1;
constexpr uint16_t TILE_PACKET_SUBTYPE = 7;
constexpr uint16_t TILE_PACKET_DATA_TYPE = 24;

// Reads the tile header that sits at the data start. All three packet fields must match the
// constants, and the tile size at byte 120 must lie between 1 and G4_MAX_TILE_WIDTH so that one
// tile line fits the decoder's line lists.
Expected<uint32_t> readTileSize(InputFile& file, uint64_t tileHeaderAt) {
  std::array<uint8_t, INTERGRAPH_TILE_HEADER_BYTES> bytes{};
  if (!file.readAt(tileHeaderAt, bytes))
    return fail(ErrorKind::CutShort, "the file ends inside the tile header at byte " +
                                         groupedNumber(tileHeaderAt));
  const ByteReader header(bytes);
  if (*header.u16(0) != TILE_PACKET_TYPE || *header.u16(2) != TILE_PACKET_SUBTYPE ||
      *header.u16(18) != TILE_PACKET_DATA_TYPE)
    return fail(ErrorKind::Malformed, "the tile header is not one of tiled Group 4 data");
  const uint32_t tileSize = *header.u32(120);
  if (tileSize == 0) return fail(ErrorKind::Malformed, "the tile size is 0");
  if (tileSize > static_cast<uint32_t>(G4_MAX_TILE_WIDTH))
    return fail(ErrorKind::OverLimit, "tiles of " + groupedNumber(tileSize) +
                                          " pixels are wider than the decoder's line lists hold");
  return tileSize;
}

}  // namespace

Expected<IntergraphReader> IntergraphReader::open(const char* path) {
  auto file = InputFile::open(path);
  if (!file) return file.error();
  std::array<uint8_t, INTERGRAPH_HEADER_BYTES> bytes{};
  // Reads no more than the file holds, so a short file is judged by what it has. An empty file, or
  // one under 2 bytes, or one with the wrong type word is NotOfFormat; otherwise a file under 534
  // bytes is CutShort.
  const size_t present = static_cast<size_t>(std::min<uint64_t>(file->size(), bytes.size()));
  if (!file->readAt(0, std::span(bytes).first(present)))
    return fail(ErrorKind::InputOutput, "the header cannot be read");
  const ByteReader header(bytes);
  if (present < 2 || *header.u16(0) != INTERGRAPH_HEADER_TYPE)
    return fail(ErrorKind::NotOfFormat, "not an Intergraph file: the header type is not 0x0908");
  if (present < bytes.size())
    return fail(ErrorKind::CutShort, "the file ends at byte " + std::to_string(present) +
                                         ", inside its 534-byte header");
  const uint16_t words = *header.u16(2);
  const uint16_t dataType = *header.u16(4);
  if (dataType != INTERGRAPH_DATA_TYPE_G4)
    return fail(ErrorKind::NotOfFormat, "Intergraph data of type " + std::to_string(dataType) +
                                            " are not Group 4 coded");
  // The header is words + 2 words long and must fill whole 512-byte blocks. For example, 254 words
  // give 256, and the data start at 2 × 254 + 4 = 512; 255 words give 257 and are refused.
  if ((words + 2) % 256 != 0) return fail(ErrorKind::Malformed, "the header length is not whole blocks");

  const uint64_t dataStart = 2 * uint64_t{words} + 4;
  auto tileSize = readTileSize(*file, dataStart);
  if (!tileSize) return tileSize.error();
  auto grid = TileGrid::cover(*header.u32(184), *header.u32(188), *tileSize);
  if (!grid) return grid.error();
  // The directory follows the tile header, one 12-byte entry per tile. A 3 × 3 grid therefore
  // needs 108 bytes, ending at data start + 128 + 108, and that must not pass the file's size.
  const uint64_t directoryEnd = dataStart + INTERGRAPH_TILE_HEADER_BYTES +
                                INTERGRAPH_ENTRY_BYTES * uint64_t(grid->tileCount());
  if (directoryEnd > file->size())
    return fail(ErrorKind::CutShort, "the tile directory ends at byte " + groupedNumber(directoryEnd) +
                                         ", past the file's " + groupedNumber(file->size()));
  return IntergraphReader(std::move(*file), *grid, dataStart);
}

void IntergraphReader::describe(FileRequest& request) const {
  // The fields at 364 and 368 are this format's to leave as they were.
  request.width = grid_.width;
  request.height = grid_.height;
  request.colors = 2;
  request.kind = KIND_MONO_RASTER;
  request.fileSize = static_cast<uint32_t>(file_.size());
  copyText(request.compressionText, "Group 4");
  copyText(request.formatText, "Intergraph Tiled G4");
}

Expected<UniqueRunImage> IntergraphReader::readPicture(LoadFeedback& feedback, unsigned threads) {
  std::vector<uint8_t> bytes(INTERGRAPH_ENTRY_BYTES * static_cast<size_t>(grid_.tileCount()));
  if (!file_.readAt(dataStart_ + INTERGRAPH_TILE_HEADER_BYTES, bytes))
    return fail(ErrorKind::InputOutput, "the tile directory cannot be read");
  const ByteReader directory(bytes);

  auto decodeTile = [&](int32_t row, int32_t column, TileDataSource& data,
                        TileRuns& lines) -> Expected<Warning> {
    // Tiles are found by position: entry row × tiles across + column.
    const int32_t number = row * grid_.tilesAcross + column;
    const size_t entry = INTERGRAPH_ENTRY_BYTES * static_cast<size_t>(number);
    // An entry's offset (bytes 0 to 3) counts from the data start, not from the start of the file,
    // and its byte count is at byte 8.
    const CodedTile coded{dataStart_ + *directory.u32(entry), *directory.u32(entry + 8)};
    // Such a tile is returned with an empty warning and none of its data are read.
    if (coded.declaredBytes < INTERGRAPH_SHORTEST_CODED_TILE) return Warning{};  // all white
    return decodeCodedTile("Intergraph tile " + std::to_string(number), coded, grid_.tileSize,
                           BitOrder::LeastSignificantFirst, data, lines);
  };
  return assembleTiledPicture(grid_, file_, decodeTile, feedback, threads);
}

}  // namespace quorlin
