/*
 * Recognises an EDMICS tiled Group 4 file by checks on its header alone and decodes it in
 * 512-pixel tiles. open checks the header's directory offset, line count and bytes per line, then
 * the first directory entry's number and byte count. It then builds the grid and makes sure a
 * directory of one 4-byte entry per tile fits in the file. readPicture reads that directory and,
 * since entries give only lengths, turns it into a table of where each tile's data start. It then
 * passes a per-tile decoder to the shared tiled assembly.
 */
#include "edmics_reader.h"

#include <array>
#include <string>
#include <vector>

#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/tiled_assembly.h"

namespace quorlin {

namespace {

// Where each tile's coded data lie: the first directory entry naming the
// tile, its byte count, and the sum of the counts of every entry before it.
struct TileData {
  // Stays false for a tile that no entry names; such a tile is decoded as all white.
  bool listed = false;
  CodedTile coded;
};

// Data follow the directory back to back in entry order, so each tile's offset is a running sum.
// Entries (0, 100), (2, 80), (0, 50) give tile 0 at dataStart with 100 bytes and tile 2 at
// dataStart + 100 with 80 bytes. The second entry for tile 0 is ignored but still moves the sum to
// dataStart + 230.
std::vector<TileData> indexDirectory(ByteReader directory, int32_t tileCount, uint64_t dataStart) {
  std::vector<TileData> tiles(static_cast<size_t>(tileCount));
  uint64_t offset = dataStart;
  for (size_t at = 0; at + EDMICS_ENTRY_BYTES <= directory.size(); at += EDMICS_ENTRY_BYTES) {
    // Bit 15 of the number word is a flag with no bearing on which tile it is.
    const uint32_t number = *directory.u16(at) & 0x7FFFu;
    const uint32_t bytes = *directory.u16(at + 2);
    // A number at or past the tile count is skipped, as is a repeat of a number already listed,
    // but its bytes still count toward the offset.
    if (number < tiles.size() && !tiles[number].listed) tiles[number] = {true, {offset, bytes}};
    offset += bytes;
  }
  return tiles;
}

// The header check: without a signature, these are what tell an EDMICS file.
Error notEdmics(const std::string& why) { return fail(ErrorKind::NotOfFormat, "not an EDMICS file: " + why); }

}  // namespace

Expected<EdmicsReader> EdmicsReader::open(const char* path) {
  auto file = InputFile::open(path);
  if (!file) return file.error();
  std::array<uint8_t, EDMICS_HEADER_BYTES> header{};
  // The format has no signature, so every header failure, including a file shorter than 128 bytes,
  // is reported as NotOfFormat.
  if (!file->readAt(0, header)) return notEdmics("it is shorter than a header");
  const ByteReader fields(header);
  const uint32_t directoryOffset = *fields.u32(0);
  const uint16_t lines = *fields.u16(4);
  const uint16_t bytesPerLine = *fields.u16(6);
  if (directoryOffset >= file->size()) return notEdmics("its directory offset lies past its end");
  if (lines == 0 || bytesPerLine == 0) return notEdmics("its picture is empty");

  std::array<uint8_t, EDMICS_ENTRY_BYTES> first{};
  if (!file->readAt(directoryOffset, first)) return notEdmics("it ends inside the first directory entry");
  const ByteReader entry(first);
  const uint8_t numberHigh = static_cast<uint8_t>(*entry.u16(0) >> 8);
  const uint16_t firstBytes = *entry.u16(2);
  // The first entry's high byte may hold nothing but the bit 15 flag, and its byte count must be 1
  // to 32767.
  if (numberHigh != 0x00 && numberHigh != 0x80) return notEdmics("the first tile number is not valid");
  if (firstBytes < 1 || firstBytes > EDMICS_MAX_FIRST_ENTRY_BYTES)
    return notEdmics("the first tile's byte count is out of range");

  // The width is 8 × bytes per line, so a 1001-pixel picture stored as 126 bytes per line reads as
  // 1008 wide.
  auto grid = TileGrid::cover(int64_t{8} * bytesPerLine, lines, EDMICS_TILE_SIZE);
  if (!grid) return grid.error();
  // The directory must fit in the file, one 4-byte entry per tile. For example, a 3 × 3 grid with
  // its directory at byte 128 must reach byte 164.
  const uint64_t directoryEnd = uint64_t{directoryOffset} + EDMICS_ENTRY_BYTES * grid->tileCount();
  if (directoryEnd > file->size())
    return fail(ErrorKind::CutShort, "the tile directory ends at byte " + groupedNumber(directoryEnd) +
                                         ", past the file's " + groupedNumber(file->size()));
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

Expected<UniqueRunImage> EdmicsReader::readPicture(LoadFeedback& feedback, unsigned threads) {
  std::vector<uint8_t> directory(EDMICS_ENTRY_BYTES * static_cast<size_t>(grid_.tileCount()));
  if (!file_.readAt(directoryOffset_, directory))
    return fail(ErrorKind::InputOutput, "the tile directory cannot be read");
  // The tile data begin right after the directory's tileCount entries.
  const auto tiles =
      indexDirectory(ByteReader(directory), grid_.tileCount(), directoryOffset_ + directory.size());

  auto decodeTile = [&](int32_t row, int32_t column, TileDataSource& data,
                        TileRuns& lines) -> Expected<Warning> {
    const int32_t number = row * grid_.tilesAcross + column;
    const TileData& tile = tiles[static_cast<size_t>(number)];
    // Unlisted tiles and entries under 67 bytes come back white without any of their data being
    // read.
    if (!tile.listed || tile.coded.declaredBytes < EDMICS_SHORTEST_CODED_TILE) return Warning{};  // all white
    return decodeCodedTile("EDMICS tile " + std::to_string(number), tile.coded, EDMICS_TILE_SIZE,
                           BitOrder::MostSignificantFirst, data, lines);
  };
  return assembleTiledPicture(grid_, file_, decodeTile, feedback, threads);
}

}  // namespace quorlin
