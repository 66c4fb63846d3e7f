// A registry hive of one test's own: the runtime uses a fresh hive file in a
// temporary folder while this lives, and the program's hive again afterwards.
#pragma once

#include <string>

#include "quorlin/testing/temp_dir.h"

namespace quorlin::testing {

class PrivateHive {
 public:
  PrivateHive();
  ~PrivateHive();
  PrivateHive(const PrivateHive&) = delete;
  PrivateHive& operator=(const PrivateHive&) = delete;

  const std::string& path() const { return path_; }
  const TempDir& folder() const { return folder_; }
  // The hive file's bytes; empty when there is no file.
  std::string text() const;
  void write(const std::string& text) const;

 private:
  TempDir folder_;
  std::string path_;
  std::string saved_;
};

}  // namespace quorlin::testing
