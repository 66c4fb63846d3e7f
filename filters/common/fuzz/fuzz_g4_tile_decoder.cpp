// Input: width (2 bytes, little-endian), height, flags (bit 0: least
// significant bit first), then the tile's coded bytes. The decoded run image
// must be well formed and equal to what the reference decoder gives.
#include <cstdlib>

#include "g4_reference_decoder.h"
#include "quorlin/filters/g4_tile_decoder.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/kernel.h"

namespace {

using namespace quorlin;

// Width takes two bytes, height one and the flags one; the rest is the coded data.
constexpr size_t PREFIX_BYTES = 4;
constexpr int32_t MAX_FUZZ_HEIGHT = 64;

void require(bool condition) {
  if (!condition) std::abort();
}

// Collects every line's runs and aborts unless each run is nonempty, starts at or after the
// previous run's end and ends within the width.
g4test::RunLines readBack(HGLOBAL image, int32_t width) {
  g4test::RunLines lines;
  auto reader = RunImageReader::open(image);
  require(reader.ok());
  const Status status = reader->forEachLine([&](uint32_t, std::span<const RunPair> pairs) {
    auto& line = lines.emplace_back();
    int32_t previousEnd = 0;
    for (const RunPair& pair : pairs) {
      require(previousEnd <= pair.start && pair.start < pair.end && pair.end <= width);
      previousEnd = pair.end;
      line.push_back({pair.start, pair.end});
    }
    return true;
  });
  require(status.ok());
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PREFIX_BYTES) return 0;
  // Width falls in 1..G4_MAX_TILE_WIDTH: bytes 0x05 0x00 give 6.
  const int32_t width = 1 + int32_t((data[0] | (data[1] << 8)) % G4_MAX_TILE_WIDTH);
  // Height falls in 1..64: a byte of 200 gives 200 % 64 + 1 = 9.
  const int32_t height = 1 + data[2] % MAX_FUZZ_HEIGHT;
  const BitOrder order =
      (data[3] & 1) ? BitOrder::LeastSignificantFirst : BitOrder::MostSignificantFirst;
  const std::span<const uint8_t> coded(data + PREFIX_BYTES, size - PREFIX_BYTES);

  const HGLOBAL image = DecodeG4TileBytes(coded, width, height, order);
  // Any bytes must decode to an image; damaged lines do not make the call fail.
  require(image != 0);
  const g4test::RunLines lines = readBack(image, width);
  freeRunImage(image);
  // The image must hold every line of the tile, including the white lines that follow a failed
  // one.
  require(lines.size() == size_t(height));
  require(lines == g4test::referenceDecode(coded, width, height, order));
  // Once the image is freed, no global block may remain.
  require(QuorlinLiveGlobalBlocks() == 0);
  return 0;
}
