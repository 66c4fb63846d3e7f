#include "edmics_reader.h"

#include <array>
#include <vector>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/g4_tile_decoder.h"

namespace quorlin {

namespace {

// Where each tile's coded data lie: the first directory entry naming the
// tile, its byte count, and the sum of the counts of every entry before it.
struct TileData {
  bool listed = false;
  uint32_t bytes = 0;
  uint64_t offset = 0;
};

std::vector<TileData> indexDirectory(ByteReader directory, int32_t tileCount, uint64_t dataStart) {
  std::vector<TileData> tiles(static_cast<size_t>(tileCount));
  uint64_t offset = dataStart;
  for (size_t at = 0; at + EDMICS_ENTRY_BYTES <= directory.size(); at += EDMICS_ENTRY_BYTES) {
    // Bit 15 of the number word is a flag with no bearing on which tile it is.
    const uint32_t number = *directory.u16(at) & 0x7FFFu;
    const uint32_t bytes = *directory.u16(at + 2);
    if (number < tiles.size() && !tiles[number].listed) tiles[number] = {true, bytes, offset};
    offset += bytes;
  }
  return tiles;
}

}  // namespace

Expected<EdmicsReader> EdmicsReader::open(const char* path) {
  auto file = InputFile::open(path);
  if (!file) return file.error();
  std::array<uint8_t, EDMICS_HEADER_BYTES> header{};
  if (!file->readAt(0, header)) return fail("the file is shorter than its header");
  const ByteReader fields(header);
  const uint32_t directoryOffset = *fields.u32(0);
  const uint16_t lines = *fields.u16(4);
  const uint16_t bytesPerLine = *fields.u16(6);
  if (directoryOffset >= file->size()) return fail("the directory offset is past the file's end");
  if (lines == 0 || bytesPerLine == 0) return fail("the picture is empty");

  std::array<uint8_t, EDMICS_ENTRY_BYTES> first{};
  if (!file->readAt(directoryOffset, first)) return fail("the first directory entry is cut short");
  const ByteReader entry(first);
  const uint8_t numberHigh = static_cast<uint8_t>(*entry.u16(0) >> 8);
  const uint16_t firstBytes = *entry.u16(2);
  if (numberHigh != 0x00 && numberHigh != 0x80) return fail("the first tile number is not valid");
  if (firstBytes < 1 || firstBytes > EDMICS_MAX_FIRST_ENTRY_BYTES)
    return fail("the first tile's byte count is out of range");

  auto grid = TileGrid::cover(int64_t{8} * bytesPerLine, lines, EDMICS_TILE_SIZE);
  if (!grid) return grid.error();
  const uint64_t directoryEnd = uint64_t{directoryOffset} + EDMICS_ENTRY_BYTES * grid->tileCount();
  if (directoryEnd > file->size()) return fail("the file ends inside the tile directory");
  return EdmicsReader(std::move(*file), *grid, directoryOffset);
}

void EdmicsReader::describe(FileRequest& request) const {
  request.width = grid_.width;
  request.height = grid_.height;
  request.colors = 2;
  request.reserved364 = 0;
  request.reserved368 = 0;
  request.kind = KIND_MONO_RASTER;
  request.fileSize = static_cast<uint32_t>(file_.size());
  copyText(request.compressionText, "Group 4");
  copyText(request.formatText, "EDMICS Tiled G4");
}

Expected<UniqueRunImage> EdmicsReader::readPicture(const FileRequest& request) {
  std::vector<uint8_t> directory(EDMICS_ENTRY_BYTES * static_cast<size_t>(grid_.tileCount()));
  if (!file_.readAt(directoryOffset_, directory)) return fail("the tile directory is cut short");
  const auto tiles =
      indexDirectory(ByteReader(directory), grid_.tileCount(), directoryOffset_ + directory.size());

  auto decodeTile = [&](int32_t row, int32_t column, TileDataSource& data,
                        TileRuns& lines) -> Status {
    const TileData& tile = tiles[static_cast<size_t>(row * grid_.tilesAcross + column)];
    if (!tile.listed || tile.bytes < EDMICS_SHORTEST_CODED_TILE) return ok();  // all white
    if (!data.begin(tile.offset)) return fail("cannot reach a tile's data");
    if (!DecodeG4TileLines(data, EDMICS_TILE_SIZE, EDMICS_TILE_SIZE,
                           BitOrder::MostSignificantFirst, lines))
      return fail("memory ran out decoding a tile");
    return ok();
  };
  return assembleTiledPicture(grid_, file_, decodeTile, request);
}

}  // namespace quorlin
