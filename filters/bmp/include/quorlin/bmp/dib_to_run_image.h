// Turns a packed DIB of one bit per pixel into a run image: for each line from
// the top, its black runs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/platform/win_types.h"

namespace quorlin::bmp {

// Notes the columns of `row` (black = set bit after `invert` is applied to
// each byte) where the colour changes, starting from white: the first black
// column of each run and the first white column after it. Changes at or past
// `width` are not noted. `columns` is cleared first.
void noteColourChanges(const uint8_t* row, uint32_t width, uint8_t invert,
                       std::vector<uint16_t>& columns);

// The run image of a 1-bit uncompressed DIB. Black is what the colour table
// makes it: when entry 0 is pure white, set bits are black; otherwise clear
// bits are. Lines come from the top: bottom-up rows are taken last stored
// first, top-down rows in stored order. A run reaching the right edge ends at
// `width`. Fails on another bit count or compression, a width above 32767,
// rows reaching past the block, or a picture whose records need more blocks
// than a run image holds.
Expected<HGLOBAL> DibToRunImage(std::span<const uint8_t> dib);
Expected<HGLOBAL> DibToRunImage(HGLOBAL dib);

}  // namespace quorlin::bmp
