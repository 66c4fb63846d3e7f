// The table-driven decoder against the plain bit-at-a-time reference on
// inputs of every kind: streams of real codes in random order, random
// bytes, and libtiff codings with bits flipped, bytes dropped or added.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "g4_test_support.h"
#include "quorlin/filters/g4_codes.h"

namespace {

using namespace quorlin;

// Widths from one pixel to 2600, including ones below, at and across byte and word sizes.
constexpr int32_t WIDTHS[] = {1, 2, 5, 8, 16, 31, 64, 200, 1000, 2600};

BitOrder randomOrder(std::mt19937& random) {
  return random() % 2 ? BitOrder::MostSignificantFirst : BitOrder::LeastSignificantFirst;
}

// Holds the table-driven decoder to the reference, with no expected value, on any bytes.
void expectSameRuns(std::span<const uint8_t> bytes, int32_t width, int32_t height, BitOrder order,
                    const std::string& what) {
  const auto fast = g4test::decodeTile(bytes, width, height, order);
  const auto reference = g4test::referenceDecode(bytes, width, height, order);
  ASSERT_EQ(fast, reference) << what << " width " << width << " height " << height;
}

// Mostly vertical codes, as real data are, with every other code mixed in.
std::string codeSoup(std::mt19937& random, int tokens) {
  // Uncompressed-mode codes, including the exit codes of seven or more bits.
  static const char* const UNCOMPRESSED[] = {"1", "01", "001", "0001", "00001", "000001",
                                             "0000001", "00000000001"};
  std::string bits;
  for (int k = 0; k < tokens; ++k) {
    // Out of 100: 45 pick one of the first seven mode codes, 30 a horizontal code with a white and
    // a black run, 7 the remaining mode codes, 6 a bare run code, 4 a horizontal code followed by
    // one of four twelve-bit patterns, 4 an uncompressed code and 4 eight random bits.
    const unsigned pick = random() % 100;
    if (pick < 45) {
      bits += g4::MODE_CODES[random() % 7].bits;
    } else if (pick < 75) {
      bits += "001";
      bits += g4::WHITE_RUN_CODES[random() % g4::WHITE_RUN_CODES.size()].bits;
      bits += g4::BLACK_RUN_CODES[random() % g4::BLACK_RUN_CODES.size()].bits;
    } else if (pick < 82) {
      bits += g4::MODE_CODES[7 + random() % (g4::MODE_CODES.size() - 7)].bits;
    } else if (pick < 88) {
      bits += random() % 2 ? g4::WHITE_RUN_CODES[random() % 104].bits
                           : g4::BLACK_RUN_CODES[random() % 104].bits;
    } else if (pick < 92) {
      const char* const twelve[] = {g4::END_OF_LINE_BITS, g4::ZERO_END_OF_LINE_BITS,
                                    g4::ZERO_RUN_BITS, "000000000010"};
      bits += "001";
      bits += twelve[random() % 4];
    } else if (pick < 96) {
      bits += UNCOMPRESSED[random() % 8];
    } else {
      for (int b = 0; b < 8; ++b) bits += random() % 2 ? '1' : '0';
    }
  }
  return bits;
}

TEST(G4Equivalence, StreamsOfRealCodes) {
  // A fixed seed, so a failing trial repeats with the same number.
  std::mt19937 random(4);
  for (int trial = 0; trial < 3000; ++trial) {
    const int32_t width = WIDTHS[random() % std::size(WIDTHS)];
    const int32_t height = 1 + int32_t(random() % 24);
    const BitOrder order = randomOrder(random);
    const auto bytes = g4test::bitsToBytes(codeSoup(random, 10 + int(random() % 400)), order);
    expectSameRuns(bytes, width, height, order, "code soup " + std::to_string(trial));
  }
}

TEST(G4Equivalence, RandomBytes) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 1500; ++trial) {
    const int32_t width = WIDTHS[random() % std::size(WIDTHS)];
    const int32_t height = 1 + int32_t(random() % 16);
    // Bytes of few 1 bits reach the long codes and the twelve-bit patterns.
    const unsigned density = random() % 3;
    // Lengths from 0 to 599 bytes, so an empty input is tried as well.
    std::vector<uint8_t> bytes(random() % 600);
    for (uint8_t& byte : bytes) {
      byte = uint8_t(random());
      if (density > 0) byte &= uint8_t(random());
      if (density > 1) byte &= uint8_t(random());
    }
    expectSameRuns(bytes, width, height, randomOrder(random), "random " + std::to_string(trial));
  }
}

// The bytes are taken by value, so each trial damages a fresh copy of the libtiff coding. The
// edits are one to four of: flip one bit, replace a byte, erase 1 to 8 bytes, insert 1 to 4 copies
// of a byte, or cut the data at a position. Edits stop once the data are empty.
std::vector<uint8_t> mutate(std::mt19937& random, std::vector<uint8_t> bytes) {
  const unsigned edits = 1 + random() % 4;
  for (unsigned e = 0; e < edits && !bytes.empty(); ++e) {
    const size_t at = random() % bytes.size();
    switch (random() % 5) {
      case 0:
        bytes[at] ^= uint8_t(1u << (random() % 8));
        break;
      case 1:
        bytes[at] = uint8_t(random());
        break;
      case 2:
        bytes.erase(bytes.begin() + long(at),
                    bytes.begin() + long(std::min(bytes.size(), at + 1 + random() % 8)));
        break;
      case 3:
        bytes.insert(bytes.begin() + long(at), 1 + random() % 4, uint8_t(random()));
        break;
      default:
        bytes.resize(at);
        break;
    }
  }
  return bytes;
}

TEST(G4Equivalence, DamagedLibtiffCodings) {
  std::mt19937 random(6);
  const g4test::Picture pictures[] = {
      g4test::drawingPicture(700, 90, 1),
      g4test::noisePicture(150, 40, 2, 30),
      g4test::runLengthPicture(2600, 12),
  };
  for (const g4test::Picture& picture : pictures) {
    for (BitOrder order : {BitOrder::MostSignificantFirst, BitOrder::LeastSignificantFirst}) {
      const auto coded = g4test::encodeWithLibtiff(picture, order);
      // Before any damage, the two decoders must agree on libtiff's own coding.
      expectSameRuns(coded, picture.width, picture.height, order, "undamaged");
      for (int trial = 0; trial < 150; ++trial) {
        // Only agreement between the decoders is checked, since damaged data have no true picture
        // to compare with.
        expectSameRuns(mutate(random, coded), picture.width, picture.height, order,
                       "damaged " + std::to_string(trial));
      }
    }
  }
}

}  // namespace
