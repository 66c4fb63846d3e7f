// The Group 4 decoder's bit reader: bytes come from a source in pieces, are
// put into reading order as each piece arrives (least-significant-first files
// are bit-reversed), and feed a 64-bit window that the decoder peeks into.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "quorlin/filters/g4_tile_decoder.h"

namespace quorlin::g4 {

// The byte delivered for every byte wanted past the end of the data.
constexpr uint8_t PAST_END_BYTE = 0xFF;

constexpr std::array<uint8_t, 256> makeBitReversal() {
  std::array<uint8_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    unsigned reversed = 0;
    for (unsigned bit = 0; bit < 8; ++bit) reversed |= ((value >> bit) & 1u) << (7 - bit);
    table[value] = static_cast<uint8_t>(reversed);
  }
  return table;
}
inline constexpr std::array<uint8_t, 256> BIT_REVERSAL = makeBitReversal();

// The next bits in reading order, the first at the top of `bits`; every bit
// below the `count` available ones is 0. A plain value, so that the line
// decoder keeps it in registers.
struct BitWindow {
  uint64_t bits = 0;
  int count = 0;

  // The next `length` bits (1..32), first bit highest; needs `length` available.
  uint32_t peek(int length) const { return static_cast<uint32_t>(bits >> (64 - length)); }
  // Consumes `length` (1..count, below 64) bits.
  void skip(int length) {
    bits <<= length;
    count -= length;
  }
};

class BitReader {
 public:
  // After a refill the window holds at least this many bits.
  static constexpr int GUARANTEED_BITS = 57;

  BitReader(G4ByteSource& source, BitOrder order) : source_(source), order_(order) {}
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Makes at least `length` (up to GUARANTEED_BITS) bits available.
  void ensure(BitWindow& window, int length) {
    if (window.count < length) window = refill(window);
  }

  // Whether bits past the end of the data have been consumed from `window`:
  // the bytes delivered past the end are the last ones, so that is when
  // more of them were delivered than the window still holds.
  bool ranOut(const BitWindow& window) const { return pastEndBits_ > static_cast<uint64_t>(window.count); }

  // Consumes 0 bits up to and including the next 1 bit.
  BitWindow skipThroughNextOne(BitWindow window) {
    for (;;) {
      ensure(window, GUARANTEED_BITS);
      if (window.bits != 0) {
        const int zeros = std::countl_zero(window.bits);
        window.skip(zeros);
        window.skip(1);
        return window;
      }
      window.count = 0;  // every available bit was 0
    }
  }

  BitWindow refill(BitWindow window) {
    if (end_ - next_ >= 8) {
      const int bytes = (64 - window.count) >> 3;
      uint64_t word;
      std::memcpy(&word, next_, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      word >>= 64 - 8 * bytes;
      word <<= 64 - 8 * bytes - window.count;
      window.bits |= word;
      next_ += bytes;
      window.count += 8 * bytes;
      return window;
    }
    return refillByBytes(window);
  }

 private:
  // Near the end of a piece, and past the end of the data.
  [[gnu::noinline]] BitWindow refillByBytes(BitWindow window) {
    while (window.count < GUARANTEED_BITS) {
      window.bits |= static_cast<uint64_t>(nextByte()) << (56 - window.count);
      window.count += 8;
    }
    return window;
  }

  uint8_t nextByte() {
    if (next_ == end_ && !loadPiece()) {
      pastEndBits_ += 8;
      return PAST_END_BYTE;
    }
    return *next_++;
  }

  bool loadPiece() {
    // Data that have ended stay ended: a source read again only returns nothing.
    if (ended_) return false;
    const size_t got = source_.read(piece_);
    if (got == 0 || got > piece_.size()) {
      ended_ = true;
      return false;
    }
    if (order_ == BitOrder::LeastSignificantFirst) {
      for (size_t k = 0; k < got; ++k) piece_[k] = BIT_REVERSAL[piece_[k]];
    }
    next_ = piece_.data();
    end_ = piece_.data() + got;
    return true;
  }

  G4ByteSource& source_;
  BitOrder order_;
  bool ended_ = false;
  uint64_t pastEndBits_ = 0;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  std::array<uint8_t, G4_INPUT_PIECE_BYTES> piece_;
};

}  // namespace quorlin::g4
