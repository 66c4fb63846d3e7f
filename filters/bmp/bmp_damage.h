// The faults of a BMP that is still read: fields that disagree with the file
// or with each other, and pixels the picture cannot show. Each becomes a
// warning of the load; none stops it.
#pragma once

#include <cstdint>
#include <span>

#include "quorlin/bmp/bmp_reader.h"
#include "quorlin/filters/load_feedback.h"

namespace quorlin::bmp {

// A resolution beyond this many pixels a metre (25,400 dots per inch) is no
// scanner's.
constexpr int32_t MAX_PLAUSIBLE_PIXELS_PER_METRE = 1'000'000;

// Checks the file header's size field, the header's own size, its image size,
// resolution and colour masks; `dib` is the picture from its header on.
void noteHeaderDamage(const BmpFacts& facts, std::span<const uint8_t> dib, LoadFeedback& feedback);

// Counts the pixels of an uncompressed 4- or 8-bit `image` whose colour index
// lies past the `colours` entries of the source's table.
void notePixelsPastTheTable(std::span<const uint8_t> image, uint32_t colours, LoadFeedback& feedback);

}  // namespace quorlin::bmp
