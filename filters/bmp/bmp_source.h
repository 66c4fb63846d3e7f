// Where a BMP is read from: a file opened for sequential reading, or a whole
// file image held in a movable memory block, locked for the call.
#pragma once

#include <cstdint>
#include <span>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::bmp {

class BmpSource {
 public:
  // The memory image when the request's source flags say so, else the named file.
  static Expected<BmpSource> open(const FileRequest& request);

  uint64_t size() const { return size_; }
  // Exactly `out.size()` bytes from `offset`, or false.
  bool readAt(uint64_t offset, std::span<uint8_t> out);
  // Unlocks the memory image or closes the file.
  void release();

 private:
  BmpSource() = default;
  bool readFromFile(uint64_t offset, std::span<uint8_t> out);

  UniqueFile file_;
  GlobalLockGuard memory_;
  uint64_t size_ = 0;
  uint64_t filePosition_ = 0;
};

}  // namespace quorlin::bmp
