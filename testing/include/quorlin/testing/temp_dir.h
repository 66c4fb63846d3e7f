// Helpers that tests share: a temporary folder removed afterwards, the
// locations of the build and the bundled test data, and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorlin::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// build/lib: every module and plug-in of the build.
std::string moduleDir();
// build/test-plugins: plug-ins built only for tests.
std::string testPluginDir();
// testdata/ in the source tree.
std::string testDataDir();

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a shell command; returns its exit status.
int runCommand(const std::string& command);

}  // namespace quorlin::testing
