/*
 * Turns a drawing list, a sequence of 32-bit words, into text with one line per command. Each
 * command word is followed by a fixed number of operand words given by drawingCommandOperands, and
 * TEXT adds as many words as its third operand says. describeDrawingList stops at END. At an
 * unknown command, an overrun or a missing END it keeps the text so far and sets an error.
 * formatDrawingList appends that error to the text as an ERROR line.
 */
#include "quorlin/filters/drawing_list_text.h"

#include <cstdio>
#include <string_view>

#include "quorlin/filters/drawing_list.h"

namespace quorlin {

namespace {

// The font face takes operand bytes 28 to 59, which are operand words 7 to 14; the weight is
// operand word 4.
constexpr size_t FONT_FACE_OFFSET = 28;
constexpr size_t FONT_FACE_BYTES = 32;
constexpr size_t FONT_WEIGHT_WORD = 4;

// Operands print as signed values: 0xFFFFFFFF gives -1.
std::string signedWord(uint32_t word) { return std::to_string(static_cast<int32_t>(word)); }

// Bytes of `words` in list order, the first byte of a word its lowest.
std::string wordBytes(std::span<const uint32_t> words) {
  std::string bytes;
  for (uint32_t word : words)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
  return bytes;
}

// Wraps bytes in double quotes, puts a backslash before quote and backslash, and writes any byte
// outside printable ASCII as \xHH, so a 0x07 byte becomes \x07.
std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      char escaped[5];
      // Five chars hold the four characters of \xHH and the terminating NUL.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Keeps the bytes before the first NUL, or all of them when there is none.
std::string upToNul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string joined(std::string_view name, std::span<const uint32_t> operands) {
  std::string line(name);
  for (uint32_t word : operands) {
    line += ' ';
    line += signedWord(word);
  }
  return line;
}

std::string fontLine(std::span<const uint32_t> operands) {
  const std::string face = wordBytes(operands).substr(FONT_FACE_OFFSET, FONT_FACE_BYTES);
  return "FONT " + quoted(upToNul(face)) + " " + signedWord(operands[0]) + " " +
         signedWord(operands[FONT_WEIGHT_WORD]);
}

// Six hex digits with leading zeros: 0xFF00 gives COLOR 0x00FF00.
std::string colorLine(uint32_t rgb) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%06X", rgb);
  return std::string("COLOR ") + hex;
}

}  // namespace

DrawingListText describeDrawingList(std::span<const uint32_t> words) {
  DrawingListText result;
  size_t at = 0;
  while (at < words.size()) {
    const uint32_t code = words[at];
    const auto fixed = drawingCommandOperands(code);
    if (!fixed) {
      result.error = "unknown command " + std::to_string(code) + " at word " + std::to_string(at);
      return result;
    }
    // Counted in 64 bits so that adding a TEXT length of up to 2^32-1 to the position cannot wrap.
    uint64_t operandCount = *fixed;
    // A TEXT command's third operand counts the text words after its fixed operands; when that
    // word lies past the list, the fixed count alone goes on to the overrun check.
    if (code == CMD_TEXT && at + 3 < words.size()) operandCount += words[at + 3];
    if (at + 1 + operandCount > words.size()) {
      result.error = "command " + std::to_string(code) + " at word " + std::to_string(at) +
                     " runs past the end of the list";
      return result;
    }
    const auto operands = words.subspan(at + 1, static_cast<size_t>(operandCount));
    switch (code) {
      case CMD_HEADER: result.text += joined("HEADER", operands); break;
      case CMD_COLOR: result.text += colorLine(operands[0]); break;
      case CMD_LINE: result.text += joined("LINE", operands); break;
      case CMD_FILL: result.text += joined("FILL", operands); break;
      case CMD_FONT: result.text += fontLine(operands); break;
      case CMD_TEXT:
        // The first two operands print as numbers; the third, the length, is left out, and the
        // text words after it are shown quoted up to their first NUL.
        result.text += joined("TEXT", operands.first(2)) + " " + quoted(upToNul(wordBytes(operands.subspan(3))));
        break;
      // END returns at once, so words after it are never read.
      case CMD_END: result.text += "END\n"; return result;
    }
    result.text += '\n';
    at += 1 + static_cast<size_t>(operandCount);
  }
  // Reached only when the words run out before an END command.
  result.error = "the list ends without END";
  return result;
}

std::string formatDrawingList(std::span<const uint32_t> words) {
  DrawingListText list = describeDrawingList(words);
  // Commands before the failure keep their lines, and the error follows as the last line.
  if (!list.error.empty()) list.text += "ERROR " + list.error + "\n";
  return list.text;
}

}  // namespace quorlin
