/*
 * Gives each TempDir a freshly created directory under the system temp path and deletes it,
 * contents included, on destruction; beside it are paths under the build and source trees,
 * whole-file byte input and output that throw on failure, and a shell command runner.
 */
#include "quorlin/testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorlin::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorlin-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string moduleDir() { return std::string(QUORLIN_BINARY_DIR) + "/lib"; }
std::string testPluginDir() { return std::string(QUORLIN_BINARY_DIR) + "/test-plugins"; }
std::string testDataDir() { return std::string(QUORLIN_SOURCE_DIR) + "/testdata"; }

std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int runCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  // A command ended by a signal gives -1, else its exit code, 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quorlin::testing
