/*
 * Reads a file through one buffer of BUFFER_BYTES, allocated on first fill. begin sets the
 * position and reuses the buffered window if the offset lies in it. read copies from that window
 * and refills it at the current position once the position has left it.
 */
#include "quorlin/filters/tile_data_source.h"

#include <algorithm>
#include <cstring>

namespace quorlin {

bool TileDataSource::begin(uint64_t offset) {
  position_ = offset;
  if (offset >= bufferStart_ && offset - bufferStart_ < bufferBytes_) return true;
  return fill(offset);
}

bool TileDataSource::fill(uint64_t offset) {
  bufferStart_ = offset;
  // Cleared before seeking, so a failed seek leaves no window that begin or read could take as
  // buffered.
  bufferBytes_ = 0;
  if (!file_.seek(offset)) return false;
  if (buffer_.empty()) buffer_.resize(BUFFER_BYTES);
  bufferBytes_ = file_.read(buffer_);
  return true;
}

size_t TileDataSource::read(std::span<uint8_t> buffer) {
  const bool buffered = position_ >= bufferStart_ && position_ - bufferStart_ < bufferBytes_;
  // A failed read, like the end of the file, ends the data.
  if (!buffered && !fill(position_)) return 0;
  const size_t at = static_cast<size_t>(position_ - bufferStart_);
  const size_t count = std::min(buffer.size(), bufferBytes_ - at);
  if (count == 0) return 0;
  std::memcpy(buffer.data(), buffer_.data() + at, count);
  position_ += count;
  return count;
}

}  // namespace quorlin
