// Running the build's programs from tests, and the environment they see.
#pragma once

#include <optional>
#include <string>

namespace quorlin::testing {

// What a program printed and how it ended.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the build's quorlin with `args` (shell words), after the environment
// settings `env` ("NAME=value " each); its output is kept in `scratchDir`
// while it runs and removed after.
ProgramRun runQuorlin(const std::string& args, const std::string& scratchDir, const std::string& env = "");

// The whole text of a file; empty when it cannot be read.
std::string readTextFile(const std::string& path);

// Sets (or, with a null value, removes) an environment variable for its
// lifetime and puts back what was there.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value);
  ~EnvSetting();
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace quorlin::testing
