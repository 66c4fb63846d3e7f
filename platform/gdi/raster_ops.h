// Binary (pen) and ternary (blit) raster operations on stored pixel values,
// bit by bit, as Win32 defines them: the operation's code is a truth table.
#pragma once

#include <cstdint>

#include "quorlin/platform/gdi.h"

namespace quorlin::platform {

// R2_ codes 1..16: bit (2 * pen + destination) of (code - 1) is the result.
inline uint32_t applyMix(int mixMode, uint32_t pen, uint32_t destination) {
  const unsigned table = static_cast<unsigned>(mixMode - 1);
  uint32_t result = 0;
  if (table & 1) result |= ~pen & ~destination;
  if (table & 2) result |= ~pen & destination;
  if (table & 4) result |= pen & ~destination;
  if (table & 8) result |= pen & destination;
  return result;
}

// The truth table of a ternary ROP: bit (4 * pattern + 2 * source + destination).
inline uint8_t ropTable(DWORD rop) { return static_cast<uint8_t>(rop >> 16); }
inline bool ropUsesSource(DWORD rop) { return ((rop >> 2) ^ rop) & 0x330000; }
inline bool ropUsesPattern(DWORD rop) { return ((rop >> 4) ^ rop) & 0x0F0000; }
inline bool ropUsesDestination(DWORD rop) { return ((rop >> 1) ^ rop) & 0x550000; }

inline uint32_t applyRop(uint8_t table, uint32_t pattern, uint32_t source, uint32_t destination) {
  switch (table) {
    case 0xCC: return source;
    case 0x33: return ~source;
    case 0x88: return source & destination;
    case 0xEE: return source | destination;
    case 0x66: return source ^ destination;
    case 0xF0: return pattern;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    default: break;
  }
  uint32_t result = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((table >> i) & 1)) continue;
    result |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) &
              ((i & 1) ? destination : ~destination);
  }
  return result;
}

}  // namespace quorlin::platform
