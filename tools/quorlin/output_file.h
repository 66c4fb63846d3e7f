// An output written under a temporary name beside its destination and moved
// into place only once complete, so a failure never leaves a partial file.
#pragma once

#include <filesystem>
#include <string>

namespace quorlin::cli {

class OutputFile {
 public:
  explicit OutputFile(std::string destination);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& temporaryPath() const { return temporary_; }
  // Moves the finished file into place; false (and nothing left) on failure.
  bool commit();

 private:
  std::string destination_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace quorlin::cli
