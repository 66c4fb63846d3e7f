// A file opened for reading through the runtime's Win32 file calls, with
// reads that report short data instead of acting on bytes that were not read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin {

class InputFile {
 public:
  static Expected<InputFile> open(const char* path);
  // The same file opened again, with a position of its own.
  Expected<InputFile> reopen() const { return open(path_.c_str()); }

  HANDLE handle() const { return file_.get(); }
  uint64_t size() const { return size_; }

  // Reads up to `buffer.size()` bytes at the current position; returns how many.
  size_t read(std::span<uint8_t> buffer);
  bool seek(uint64_t offset);
  // Reads exactly `buffer.size()` bytes at `offset`, or fails.
  bool readAt(uint64_t offset, std::span<uint8_t> buffer);
  // The whole file, or an error when it is larger than `limit` bytes.
  Expected<std::vector<uint8_t>> readAll(uint64_t limit);

 private:
  InputFile(UniqueFile file, uint64_t size, std::string path)
      : file_(std::move(file)), size_(size), path_(std::move(path)) {}
  UniqueFile file_;
  uint64_t size_ = 0;
  std::string path_;
};

}  // namespace quorlin
