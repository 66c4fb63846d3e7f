/*
 * Decodes Group 4 data slowly and plainly, as the oracle for the table-driven decoder. BitSource
 * yields one bit at a time, and past the end of the bytes it yields 1 bits. Reference reads codes
 * by growing a bit string until it equals an entry in a text table. Each line is built as a list
 * of change positions from the line above; the first line is coded against {width, width, width},
 * an all-white line. Each line is closed with three width entries and turned into black runs. The
 * first line that fails, and every line below it, comes back empty.
 */
#include "g4_reference_decoder.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "quorlin/filters/g4_codes.h"

namespace quorlin::g4test {
namespace {

// append refuses a change when the list plus the three closing entries would pass 9500. A list of
// 9496 takes one more change (9496 + 1 + 3 = 9500), but a list of 9497 throws.
constexpr size_t LIST_CAPACITY = 9500;
// The three closing width entries let the next line's scan for b1 and b1At + 1 find a value of at
// least width without leaving the vector.
constexpr size_t CLOSING = 3;

class BitSource {
 public:
  BitSource(std::span<const uint8_t> bytes, BitOrder order) : bytes_(bytes), order_(order) {}

  // A new byte is loaded once the mask runs out. Past the end of the data it reads 0xFF, so
  // decoding sees endless V0 codes rather than running off the bytes.
  char bit() {
    if (mask_ == 0) {
      current_ = next_ < bytes_.size() ? bytes_[next_++] : 0xFF;
      // A least-significant-first byte is reversed, so bits are always taken from 0x80 downward.
      if (order_ == BitOrder::LeastSignificantFirst) current_ = reverse(current_);
      mask_ = 0x80;
    }
    const bool set = (current_ & mask_) != 0;
    mask_ >>= 1;
    return set ? '1' : '0';
  }

 private:
  // Moves bit k to bit 7 - k; for example, 0x01 becomes 0x80 and 0x0B becomes 0xD0.
  static uint8_t reverse(uint8_t byte) {
    uint8_t out = 0;
    for (int k = 0; k < 8; ++k) out |= static_cast<uint8_t>(((byte >> k) & 1) << (7 - k));
    return out;
  }

  std::span<const uint8_t> bytes_;
  BitOrder order_;
  size_t next_ = 0;
  uint8_t current_ = 0;
  unsigned mask_ = 0;
};

enum class ModeKind { V0, VR1, VL1, VR2, VL2, VR3, VL3, Horizontal, Pass, Uncompressed, Invalid, Eol };

struct ModeText {
  const char* bits;
  ModeKind kind;
};

// The mode codes in reading order, as the decoding rules list them.
const ModeText MODES[] = {
    {"1", ModeKind::V0},          {"011", ModeKind::VR1},
    {"010", ModeKind::VL1},       {"000011", ModeKind::VR2},
    {"000010", ModeKind::VL2},    {"0000011", ModeKind::VR3},
    {"0000010", ModeKind::VL3},   {"001", ModeKind::Horizontal},
    {"0001", ModeKind::Pass},     {"0000001111", ModeKind::Uncompressed},
    {"00000010", ModeKind::Invalid}, {"000000110", ModeKind::Invalid},
    {"0000001110", ModeKind::Invalid}, {"00000001", ModeKind::Invalid},
    {"000000001", ModeKind::Invalid}, {"0000000001", ModeKind::Invalid},
    {"00000000001", ModeKind::Invalid}, {"00000000000", ModeKind::Eol},
};

// One uncompressed-mode code: the white pixels it lays, then the black ones. An exit code ends the
// mode.
struct UncompressedText {
  const char* bits;
  int white;
  int black;
  bool exits;
};

const UncompressedText UNCOMPRESSED[] = {
    {"1", 0, 1, false},       {"01", 1, 1, false},       {"001", 2, 1, false},
    {"0001", 3, 1, false},    {"00001", 4, 1, false},    {"000001", 5, 0, false},
    {"0000001", 0, 0, true},  {"00000001", 0, 0, true},  {"000000001", 0, 0, true},
    {"0000000001", 0, 0, true}, {"00000000001", 0, 0, true}, {"00000000000", 0, 0, true},
};

class LineTooLong {};

class Reference {
 public:
  Reference(std::span<const uint8_t> bytes, int32_t width, BitOrder order)
      : bits_(bytes, order), width_(width) {}

  RunLines decode(int32_t height) {
    RunLines lines;
    std::vector<int64_t> reference = {width_, width_, width_};
    for (int32_t y = 0; y < height; ++y) {
      std::optional<std::vector<int64_t>> line;
      try {
        line = decodeLine(reference);
      } catch (const LineTooLong&) {
        line.reset();
      }
      if (!line) {
        lines.resize(height);
        return lines;
      }
      lines.push_back(runsOf(*line));
      reference = *line;
    }
    return lines;
  }

 private:
  ModeKind readMode() {
    std::string read;
    // No entry is a prefix of another, so the first exact match is the code. Every bit string
    // reaches an entry within 11 bits, so the throw guards only against an edit to the table.
    for (;;) {
      read += bits_.bit();
      for (const ModeText& mode : MODES)
        if (read == mode.bits) return mode.kind;
      if (read.size() > 11) throw std::logic_error("mode code table is incomplete");
    }
  }

  // Adds make-up codes until a terminating code. For example, 11011 (64) and then 1000 (3) give
  // 67. At exactly 12 bits, three patterns are checked before the table. Two of them end the line;
  // one of those first skips bits through the next 1 bit. The third gives a run of 0 without
  // ending the line. A string that reaches maxBits without a match gives 0 and drops any make-up
  // total.
  int64_t readRun(bool white, bool& endOfLine) {
    const auto& codes = white ? g4::WHITE_RUN_CODES : g4::BLACK_RUN_CODES;
    const size_t maxBits = white ? g4::WHITE_CODE_MAX_BITS : g4::BLACK_CODE_MAX_BITS;
    int64_t total = 0;
    for (;;) {
      std::string read;
      std::optional<int> matched;
      while (!matched) {
        read += bits_.bit();
        if (read.size() == 12) {
          if (read == g4::END_OF_LINE_BITS) {
            endOfLine = true;
            return 0;
          }
          if (read == g4::ZERO_END_OF_LINE_BITS) {
            while (bits_.bit() != '1') {
            }
            endOfLine = true;
            return 0;
          }
          if (read == g4::ZERO_RUN_BITS) return 0;
        }
        for (const g4::RunCodeText& code : codes)
          if (read == code.bits) matched = code.run;
        if (!matched && read.size() == maxBits) return 0;
      }
      total += *matched;
      if (*matched < g4::FIRST_MAKE_UP_RUN) return total;
    }
  }

  static void append(std::vector<int64_t>& line, int64_t value) {
    // Throws rather than returning, so a long line fails from any depth of the lay or decode
    // calls.
    if (line.size() + 1 + CLOSING > LIST_CAPACITY) throw LineTooLong{};
    line.push_back(value);
  }

  // Lays pixels from the last change, as the uncompressed-mode rules say.
  static void lay(std::vector<int64_t>& line, int64_t count, bool black) {
    if (line.empty()) {
      if (black) append(line, 0);
      append(line, count);
    } else if ((line.size() % 2 == 1) != black) {
      line.back() += count;
    } else {
      append(line, line.back() + count);
    }
  }

  // Lays pixels until an exit code or until the line reaches width. For example, 01, then 000001,
  // then an exit gives {1, 2, 7}. Its odd size leaves black from 7 to the closing width.
  void uncompressed(std::vector<int64_t>& line) {
    for (;;) {
      std::string read;
      const UncompressedText* code = nullptr;
      while (!code) {
        read += bits_.bit();
        for (const UncompressedText& candidate : UNCOMPRESSED)
          if (read == candidate.bits) code = &candidate;
      }
      if (code->exits) return;
      if (code->white > 0) lay(line, code->white, false);
      if (code->black > 0) lay(line, code->black, true);
      if (line.back() >= width_) return;
    }
  }

  // nullopt: the line failed.
  std::optional<std::vector<int64_t>> resynchronise(std::vector<int64_t>& line) {
    for (int k = 0; k < 30; ++k) {
      if (readMode() == ModeKind::Eol) return close(line);
    }
    return std::nullopt;
  }

  std::vector<int64_t> close(std::vector<int64_t>& line) {
    for (size_t k = 0; k < CLOSING; ++k) line.push_back(width_);
    return line;
  }

  std::optional<std::vector<int64_t>> decodeLine(const std::vector<int64_t>& reference) {
    std::vector<int64_t> line;
    // a0 = -1 stands for the position before the first pixel, so a V0 on a change at 0 is still
    // accepted.
    int64_t a0 = -1;
    size_t i = 0;
    for (;;) {
      const ModeKind mode = readMode();
      while (reference.at(i) <= a0 && a0 != width_) ++i;
      // b1 must have the parity of the next change on this line. On the reference {3, 8, 16, ...}
      // with an empty line and a0 = -1, i = 0 and b1 = 3.
      const size_t b1At = (i % 2 == line.size() % 2) ? i : i + 1;
      const int64_t b1 = reference.at(b1At);
      int offset = 0;
      switch (mode) {
        case ModeKind::VR3: ++offset; [[fallthrough]];
        case ModeKind::VR2: ++offset; [[fallthrough]];
        case ModeKind::VR1: ++offset; [[fallthrough]];
        case ModeKind::V0: break;
        case ModeKind::VL3: --offset; [[fallthrough]];
        case ModeKind::VL2: --offset; [[fallthrough]];
        case ModeKind::VL1: --offset; break;
        default: break;
      }
      switch (mode) {
        case ModeKind::V0: case ModeKind::VR1: case ModeKind::VR2: case ModeKind::VR3:
        case ModeKind::VL1: case ModeKind::VL2: case ModeKind::VL3: {
          const int64_t a1 = b1 + offset;
          // a1 equal to a0 is allowed and makes a zero-length change. On a reference of {0, 2},
          // VL1 as the first code gives a1 = -1, and the line fails.
          if (a1 < a0 || a1 < 0) return resynchronise(line);
          append(line, a1);
          a0 = a1;
          break;
        }
        case ModeKind::Pass: {
          const int64_t b2 = reference.at(b1At + 1);
          if (b2 < a0) return resynchronise(line);
          // Pass mode moves a0 to b2 without adding a change.
          a0 = b2;
          break;
        }
        case ModeKind::Horizontal: {
          bool endOfLine = false;
          const bool white = line.size() % 2 == 0;
          // A leading white run counts from pixel 0, not from -1.
          if (white && a0 < 0) a0 = 0;
          const int64_t first = readRun(white, endOfLine);
          const int64_t second = readRun(!white, endOfLine);
          for (const int64_t run : {first, second}) {
            // Once a0 equals the width, the runs after it add nothing. For example, white 12 and
            // then black 4 on 16 pixels end exactly at 16.
            if (a0 != width_) a0 += run;
            append(line, a0);
          }
          if (endOfLine) return close(line);
          break;
        }
        case ModeKind::Eol:
          return close(line);
        case ModeKind::Uncompressed:
          uncompressed(line);
          return close(line);
        case ModeKind::Invalid:
          return resynchronise(line);
      }
      // Any mode that brings a0 to the width or past it ends the line.
      if (a0 >= width_) return close(line);
    }
  }

  std::vector<Run> runsOf(const std::vector<int64_t>& line) const {
    std::vector<Run> runs;
    // Pairs of changes are black runs. The closing entries stop the loop, the end is clamped to
    // the width, and empty pairs such as {5, 5} are dropped.
    for (size_t k = 0; line.at(k) < width_; k += 2) {
      const int64_t end = std::min<int64_t>(line.at(k + 1), width_);
      if (end > line[k]) runs.push_back({static_cast<int32_t>(line[k]), static_cast<int32_t>(end)});
    }
    return runs;
  }

  BitSource bits_;
  int64_t width_;
};

}  // namespace

RunLines referenceDecode(std::span<const uint8_t> bytes, int32_t width, int32_t height,
                         BitOrder order) {
  // A new Reference for each call, so reading always starts at the first byte.
  return Reference(bytes, width, order).decode(height);
}

}  // namespace quorlin::g4test
