// The Group 4 tile decoder shared by both tiled Group 4 plug-ins: decodes one
// tile of two-dimensional T.6 coding into a run image of the tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/win_types.h"

namespace quorlin {

enum class BitOrder { MostSignificantFirst, LeastSignificantFirst };

// Entries of one line's change list; a tile wider than this minus the three
// closing entries and a margin cannot be held.
constexpr int32_t G4_LINE_LIST_ENTRIES = 9500;
constexpr int32_t G4_MAX_TILE_WIDTH = 9496;
// Far more lines than a run image can hold; taller tiles are refused.
constexpr int32_t G4_MAX_TILE_HEIGHT = 1 << 24;
// The tile's bytes are read in pieces of this size.
constexpr size_t G4_INPUT_PIECE_BYTES = 2048;

// Decodes the tile that starts at `file`'s current position. Returns a new run
// image of width × height with exactly `height` line records, or 0 when memory
// runs out, the records would need more blocks than a run image lists, or the
// size is outside 1..G4_MAX_TILE_WIDTH by 1..G4_MAX_TILE_HEIGHT.
// The file position afterwards is wherever the last read left it (the decoder
// reads ahead, so it may be one piece past the tile's last coded byte).
//
// Each record holds the line's black runs as (end, start) pairs, ascending and
// within the tile: `end` is the first pixel after the run, so a run that
// reaches the right edge ends at `width`. Past the end of the file the data
// read as 0xFF bytes. A line that cannot be decoded (no end-of-line code within
// 30 codes of a bad code, more changes than a line list holds) and every line
// below it in the tile are white; the tile still counts as decoded.
HGLOBAL DecodeG4Tile(HANDLE file, int32_t width, int32_t height, BitOrder order);

// The same decoder over bytes in memory, followed by 0xFF bytes without end.
HGLOBAL DecodeG4TileBytes(std::span<const uint8_t> bytes, int32_t width, int32_t height,
                          BitOrder order);

// Where a tile's bytes come from. read() fills up to `buffer.size()` bytes and
// returns how many; 0 means the data have ended.
class G4ByteSource {
 public:
  virtual ~G4ByteSource() = default;
  virtual size_t read(std::span<uint8_t> buffer) = 0;
};

// Reads from a file's current position through ReadFile; a failed read counts as the end.
class G4FileSource final : public G4ByteSource {
 public:
  explicit G4FileSource(HANDLE file) : file_(file) {}
  size_t read(std::span<uint8_t> buffer) override;

 private:
  HANDLE file_;
};

class G4MemorySource final : public G4ByteSource {
 public:
  explicit G4MemorySource(std::span<const uint8_t> bytes) : rest_(bytes) {}
  size_t read(std::span<uint8_t> buffer) override;

 private:
  std::span<const uint8_t> rest_;
};

// Receives a tile's lines in order from the top, each as the decoder's
// finished change list: the positions where the colour changes, starting
// white at the left, ascending though not always strictly (a run may be
// empty), and ending with three closing entries equal to the tile width
// (positions before them may lie past it too). The list's length is the
// measure of the decoder's block rule (block_rules::tileDecoder). Returning
// false stops decoding, and refusal() then says why.
class G4LineSink {
 public:
  virtual ~G4LineSink() = default;
  virtual bool acceptLine(std::span<const int32_t> changes) = 0;
  virtual Error refusal() const { return fail(ErrorKind::Malformed, "a decoded line was refused"); }
};

// Calls `onRun(start, end)` for each black run of a change list, left to
// right, with `end` the first pixel after the run and at most `width`; empty
// runs are left out. This is exactly what DecodeG4Tile stores for the line.
template <typename OnRun>
inline void forEachBlackRun(std::span<const int32_t> changes, int32_t width, OnRun&& onRun) {
  for (size_t k = 0; k + 1 < changes.size() && changes[k] < width; k += 2) {
    const int32_t start = changes[k];
    const int32_t end = changes[k + 1] < width ? changes[k + 1] : width;
    if (end > start) onRun(start, end);
  }
}

// Why a line of a tile could not be decoded; it and every line below it are white.
enum class G4LineFault : uint8_t {
  None,
  BadCode,         // no end-of-line code within 30 codes of a bad code
  TooManyChanges,  // more changes than a line list holds
};

// What was wrong with a tile that still decoded: each the first such line, or -1.
struct G4TileDamage {
  int32_t dataEndLine = -1;  // needed bits past the end of the data, which read as 1 bits
  int32_t failedLine = -1;   // could not be decoded, for `fault`
  G4LineFault fault = G4LineFault::None;

  bool any() const { return dataEndLine >= 0 || failedLine >= 0; }
};

// Decodes `height` lines of a tile into `sink`, without building a run image
// (a caller that joins tiles can take the lines directly), and tells how the
// coding was damaged. Fails when the size is out of range, the sink refuses a
// line (with the sink's reason), or memory runs out.
Expected<G4TileDamage> DecodeG4TileLines(G4ByteSource& source, int32_t width, int32_t height,
                                         BitOrder order, G4LineSink& sink);

}  // namespace quorlin
