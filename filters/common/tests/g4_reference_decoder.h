// A plain Group 4 tile decoder for tests and fuzzing: it reads one bit at a
// time and follows the decoding rules step by step, with no tables and
// no look-ahead, so that the fast decoder can be checked against it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorlin/filters/g4_tile_decoder.h"

namespace quorlin::g4test {

// A black run as [start, end).
struct Run {
  int32_t start;
  int32_t end;
  bool operator==(const Run&) const = default;
};
using RunLines = std::vector<std::vector<Run>>;

// Decodes `bytes` (followed by 0xFF bytes without end) as a tile of width × height.
RunLines referenceDecode(std::span<const uint8_t> bytes, int32_t width, int32_t height,
                         BitOrder order);

}  // namespace quorlin::g4test
