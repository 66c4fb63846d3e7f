// An output written under a temporary name beside its destination and moved
// into place only once complete, so a failure never leaves a partial file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "quorlin/filters/expected.h"

namespace quorlin::cli {

// The temporary name process `pid` writes `destination` under: beside it,
// so that the move into place stays on one file system.
std::string temporaryPathFor(const std::string& destination, long pid);

// The name process `pid` keeps an existing quick view under while it makes a
// new one in its place, so that a failure can put the earlier one back.
std::string keptAsidePathFor(const std::string& quickView, long pid);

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

// Writes `destination` through `write`, which fills the temporary file it is
// given; the file is moved into place only when `write` succeeds.
Status writeOutputFile(const std::string& destination, const std::function<Status(const std::string&)>& write);

// Refuses a destination that is `source` itself, named by another path or
// reached through a link: the finished output would replace the file it is
// made from, and a failure on the way would leave neither.
Status checkOutputIsNotSource(const std::string& source, const std::string& destination);

}  // namespace quorlin::cli
