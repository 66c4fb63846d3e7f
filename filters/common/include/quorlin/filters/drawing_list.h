// The drawing list: the page picture of a document page. A flat list of
// little-endian 32-bit words, each command a code word followed by its
// operands, in page units (x to the right, y downward). The dBase plug-in
// writes these lists; the engine draws them.
#pragma once

#include <cstdint>
#include <optional>

namespace quorlin {

// Operands: 12, 0, 0, pageWidth, pageHeight, 1, 0. First command of a page.
constexpr uint32_t CMD_HEADER = 1;
// Operand: a colour value 0xRRGGBB for the commands that follow.
constexpr uint32_t CMD_COLOR = 31;
// Operands: x1, y1, x2, y2.
constexpr uint32_t CMD_LINE = 35;
// Operands: x, y, width, height of a filled rectangle.
constexpr uint32_t CMD_FILL = 39;
// Operands: fifteen words holding a 60-byte LOGFONTA.
constexpr uint32_t CMD_FONT = 64;
// Operands: x, y, n, then n words of text bytes (first byte lowest), a NUL and
// zero filler; n = (length + 4) / 4. x, y is the left end of the baseline.
constexpr uint32_t CMD_TEXT = 66;
// No operands. Words after it are not part of the page.
constexpr uint32_t CMD_END = 255;

constexpr uint32_t CMD_HEADER_OPERANDS = 7;
constexpr uint32_t CMD_FONT_OPERANDS = 15;
constexpr uint32_t CMD_TEXT_FIXED_OPERANDS = 3;  // x, y, n; n more words follow

// Words a command takes after its code when that count is fixed; nothing for
// an unknown code. CMD_TEXT gives its three fixed operands.
constexpr std::optional<uint32_t> drawingCommandOperands(uint32_t code) {
  switch (code) {
    case CMD_HEADER: return CMD_HEADER_OPERANDS;
    case CMD_COLOR: return 1;
    case CMD_LINE: return 4;
    case CMD_FILL: return 4;
    case CMD_FONT: return CMD_FONT_OPERANDS;
    case CMD_TEXT: return CMD_TEXT_FIXED_OPERANDS;
    case CMD_END: return 0;
    default: return std::nullopt;
  }
}

}  // namespace quorlin
