// Lookup tables built at compile time from the code lists of g4_codes.h: the
// decoder peeks a fixed number of bits and finds the code they begin with, its
// length and meaning, in one or two steps. Each table gives the same result as
// reading the bits one at a time and comparing them with the codes in
// ascending order of length.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorlin/filters/g4_codes.h"

namespace quorlin::g4 {

struct CodeBits {
  uint32_t value;
  int length;
};

constexpr CodeBits parseCodeBits(std::string_view text) {
  CodeBits code{0, 0};
  for (char bit : text) {
    code.value = (code.value << 1) | (bit == '1' ? 1u : 0u);
    ++code.length;
  }
  return code;
}

// True when no code of the list begins another: the tables below rely on it.
template <class Code, size_t Count>
constexpr bool isPrefixFree(const std::array<Code, Count>& codes) {
  std::array<CodeBits, Count> parsed{};
  for (size_t k = 0; k < Count; ++k) parsed[k] = parseCodeBits(codes[k].bits);
  for (size_t a = 0; a < Count; ++a) {
    for (size_t b = 0; b < Count; ++b) {
      const CodeBits& shorter = parsed[a];
      const CodeBits& longer = parsed[b];
      if (a != b && shorter.length <= longer.length &&
          (longer.value >> (longer.length - shorter.length)) == shorter.value)
        return false;
    }
  }
  return true;
}
static_assert(isPrefixFree(MODE_CODES));
static_assert(isPrefixFree(WHITE_RUN_CODES));
static_assert(isPrefixFree(BLACK_RUN_CODES));

// ---- Mode codes: one table indexed by the next MODE_CODE_MAX_BITS bits.

struct ModeEntry {
  Mode mode;
  int8_t offset;
  uint8_t bits;
};

constexpr std::array<ModeEntry, 1u << MODE_CODE_MAX_BITS> makeModeTable() {
  std::array<ModeEntry, 1u << MODE_CODE_MAX_BITS> table{};
  for (ModeEntry& entry : table) entry.bits = 0;  // 0: not yet covered
  for (const ModeCodeText& code : MODE_CODES) {
    const CodeBits parsed = parseCodeBits(code.bits);
    const int spare = MODE_CODE_MAX_BITS - parsed.length;
    for (uint32_t tail = 0; tail < (1u << spare); ++tail) {
      table[(parsed.value << spare) | tail] = {code.mode, code.offset,
                                               static_cast<uint8_t>(parsed.length)};
    }
  }
  return table;
}
inline constexpr auto MODE_TABLE = makeModeTable();

constexpr bool everyModeWindowDecodes() {
  for (const ModeEntry& entry : MODE_TABLE) {
    if (entry.bits == 0) return false;
  }
  return true;
}
static_assert(everyModeWindowDecodes(), "the mode codes cover every bit pattern");

// ---- Run codes: a first table indexed by the first 8 of RUN_PEEK_BITS bits;
// prefixes that begin codes longer than that lead to a subtable indexed by
// the remaining 5 bits.

enum class RunKind : uint8_t {
  Terminating,    // ends the run; value is its length
  MakeUp,         // adds value; another code of the same colour follows
  NoMatch,        // no code matches: the run is 0
  EndOfLine,      // 000000000001: run 0, the line ends after this mode
  ZeroEndOfLine,  // 000000000000: as EndOfLine, after skipping through the next 1 bit
  ZeroRun,        // 000000001111: run 0
  Subtable,       // value: index of the subtable's first entry
};

struct RunEntry {
  uint16_t value;
  uint8_t bits;
  RunKind kind;
};

constexpr int RUN_PEEK_BITS = BLACK_CODE_MAX_BITS;
constexpr int RUN_FIRST_BITS = 8;
constexpr int RUN_SECOND_BITS = RUN_PEEK_BITS - RUN_FIRST_BITS;
constexpr uint32_t RUN_SUBTABLE_SIZE = 1u << RUN_SECOND_BITS;
constexpr uint32_t RUN_FIRST_SIZE = 1u << RUN_FIRST_BITS;
constexpr int SPECIAL_CODE_BITS = 12;

using RunCodeList = std::array<RunCodeText, RUN_CODES_PER_COLOUR>;
using FullRunTable = std::array<RunEntry, 1u << RUN_PEEK_BITS>;

constexpr bool sameEntry(const RunEntry& a, const RunEntry& b) {
  return a.value == b.value && a.bits == b.bits && a.kind == b.kind;
}

// Every RUN_PEEK_BITS-bit window and what the bit-at-a-time reader makes of it.
constexpr FullRunTable makeFullRunTable(const RunCodeList& codes, int maxBits) {
  FullRunTable table{};
  for (RunEntry& entry : table) entry = {0, static_cast<uint8_t>(maxBits), RunKind::NoMatch};
  const std::array<std::pair<const char*, RunKind>, 3> specials = {{
      {END_OF_LINE_BITS, RunKind::EndOfLine},
      {ZERO_END_OF_LINE_BITS, RunKind::ZeroEndOfLine},
      {ZERO_RUN_BITS, RunKind::ZeroRun},
  }};
  for (const auto& [text, kind] : specials) {
    const CodeBits parsed = parseCodeBits(text);
    const int spare = RUN_PEEK_BITS - parsed.length;
    for (uint32_t tail = 0; tail < (1u << spare); ++tail)
      table[(parsed.value << spare) | tail] = {0, SPECIAL_CODE_BITS, kind};
  }
  for (const RunCodeText& code : codes) {
    const CodeBits parsed = parseCodeBits(code.bits);
    const int spare = RUN_PEEK_BITS - parsed.length;
    const RunKind kind = code.run < FIRST_MAKE_UP_RUN ? RunKind::Terminating : RunKind::MakeUp;
    for (uint32_t tail = 0; tail < (1u << spare); ++tail) {
      RunEntry& entry = table[(parsed.value << spare) | tail];
      // Stops the build: the twelve-bit patterns must begin no code.
      if (entry.kind != RunKind::NoMatch) throw "a run code overlaps a twelve-bit pattern";
      entry = {code.run, static_cast<uint8_t>(parsed.length), kind};
    }
  }
  return table;
}

constexpr bool prefixNeedsSubtable(const FullRunTable& full, uint32_t prefix) {
  const uint32_t first = prefix * RUN_SUBTABLE_SIZE;
  for (uint32_t k = 1; k < RUN_SUBTABLE_SIZE; ++k) {
    if (!sameEntry(full[first + k], full[first])) return true;
  }
  return false;
}

constexpr size_t countSubtables(const RunCodeList& codes, int maxBits) {
  const FullRunTable full = makeFullRunTable(codes, maxBits);
  size_t count = 0;
  for (uint32_t prefix = 0; prefix < RUN_FIRST_SIZE; ++prefix)
    count += prefixNeedsSubtable(full, prefix) ? 1 : 0;
  return count;
}

// Both colours' tables have one type, sized for the colour with more subtables.
constexpr size_t RUN_SUBTABLES = std::max(countSubtables(WHITE_RUN_CODES, WHITE_CODE_MAX_BITS),
                                          countSubtables(BLACK_RUN_CODES, BLACK_CODE_MAX_BITS));

struct RunTable {
  std::array<RunEntry, RUN_FIRST_SIZE> first;
  std::array<RunEntry, RUN_SUBTABLES * RUN_SUBTABLE_SIZE> second;

  // The entry for the next RUN_PEEK_BITS bits.
  RunEntry lookup(uint32_t window) const {
    const RunEntry entry = first[window >> RUN_SECOND_BITS];
    if (entry.kind != RunKind::Subtable) return entry;
    return second[entry.value + (window & (RUN_SUBTABLE_SIZE - 1))];
  }
};

constexpr RunTable makeRunTable(const RunCodeList& codes, int maxBits) {
  const FullRunTable full = makeFullRunTable(codes, maxBits);
  RunTable table{};
  uint32_t used = 0;
  for (uint32_t prefix = 0; prefix < RUN_FIRST_SIZE; ++prefix) {
    const uint32_t first = prefix * RUN_SUBTABLE_SIZE;
    if (!prefixNeedsSubtable(full, prefix)) {
      table.first[prefix] = full[first];
      continue;
    }
    table.first[prefix] = {static_cast<uint16_t>(used), 0, RunKind::Subtable};
    for (uint32_t k = 0; k < RUN_SUBTABLE_SIZE; ++k) table.second[used + k] = full[first + k];
    used += RUN_SUBTABLE_SIZE;
  }
  return table;
}

inline constexpr RunTable WHITE_RUN_TABLE = makeRunTable(WHITE_RUN_CODES, WHITE_CODE_MAX_BITS);
inline constexpr RunTable BLACK_RUN_TABLE = makeRunTable(BLACK_RUN_CODES, BLACK_CODE_MAX_BITS);

}  // namespace quorlin::g4
