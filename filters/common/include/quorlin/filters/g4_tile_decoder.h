// The Group 4 tile decoder shared by both tiled Group 4 plug-ins: decodes one
// tile of two-dimensional T.6 coding into a run image of the tile.
#pragma once

#include <cstdint>

#include "quorlin/platform/win_types.h"

namespace quorlin {

enum class BitOrder { MostSignificantFirst, LeastSignificantFirst };

// Entries of one line's change list; a tile wider than this minus the three
// closing entries and a margin cannot be held.
constexpr int32_t G4_LINE_LIST_ENTRIES = 9500;
constexpr int32_t G4_MAX_TILE_WIDTH = 9496;

// Decodes the tile that starts at `file`'s current position. Returns a new run
// image of width × height with exactly `height` line records, or 0 when memory
// runs out or the size is outside 1..G4_MAX_TILE_WIDTH wide and at least 1 high.
// The file position afterwards is wherever the last read left it.
HGLOBAL DecodeG4Tile(HANDLE file, int32_t width, int32_t height, BitOrder order);

}  // namespace quorlin
