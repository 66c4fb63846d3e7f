// The text form of a drawing list, one command a line, stopping at END:
// what `quorlin drawlist` prints, and how tests compare page pictures.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quorlin {

struct DrawingListText {
  std::string text;   // the commands read, one a line
  std::string error;  // empty when the list is well formed and ends with END
};

// Reads the list up to END. A malformed list (an unknown code, operands past
// the end, no END) gives the lines before the fault and a reason.
DrawingListText describeDrawingList(std::span<const uint32_t> words);

// The text of describeDrawingList, with a malformed list's reason as a last
// line "ERROR <reason>".
std::string formatDrawingList(std::span<const uint32_t> words);

}  // namespace quorlin
