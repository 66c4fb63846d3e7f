// Tiles' coded data read from a file through one large buffer, so that tiles
// stored one after another cost one read between them rather than several.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorlin/filters/g4_tile_decoder.h"
#include "quorlin/filters/input_file.h"

namespace quorlin {

// After begin(offset), read() gives the file's bytes from that offset to its
// end, as a G4FileSource would after a seek there.
class TileDataSource final : public G4ByteSource {
 public:
  static constexpr size_t BUFFER_BYTES = size_t{128} * 1024;

  explicit TileDataSource(InputFile& file) : file_(file) {}
  // False when the file cannot be positioned at `offset`.
  bool begin(uint64_t offset);
  size_t read(std::span<uint8_t> buffer) override;
  // Bytes of the file from `offset` to its end.
  uint64_t bytesFrom(uint64_t offset) const { return offset < file_.size() ? file_.size() - offset : 0; }

 private:
  bool fill(uint64_t offset);

  InputFile& file_;
  std::vector<uint8_t> buffer_;
  uint64_t bufferStart_ = 0;
  size_t bufferBytes_ = 0;  // of the file from bufferStart_ on
  uint64_t position_ = 0;
};

}  // namespace quorlin
