/*
 * Runs the built quorlin binary through the shell, sending its stdout and stderr to two files in
 * scratchDir that are read back and then deleted; EnvSetting sets or unsets one environment
 * variable, and its destructor puts back the value found before, or unsets it if there was none.
 */
#include "quorlin/testing/programs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quorlin/testing/temp_dir.h"

namespace quorlin::testing {

ProgramRun runQuorlin(const std::string& args, const std::string& scratchDir, const std::string& env) {
  const std::string outPath = scratchDir + "/quorlin-out.txt";
  const std::string errPath = scratchDir + "/quorlin-err.txt";
  ProgramRun run;
  // env is placed in front verbatim, so it must end with its own space, as in "A=1 ".
  run.status = runCommand(env + std::string(QUORLIN_BINARY_DIR) + "/bin/quorlin " + args + " > " + outPath +
                          " 2> " + errPath);
  run.out = readTextFile(outPath);
  run.err = readTextFile(errPath);
  std::error_code ignored;
  std::filesystem::remove(outPath, ignored);
  std::filesystem::remove(errPath, ignored);
  return run;
}

std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

EnvSetting::EnvSetting(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) previous_ = old;
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

EnvSetting::~EnvSetting() {
  if (previous_) ::setenv(name_, previous_->c_str(), 1);
  else ::unsetenv(name_);
}

}  // namespace quorlin::testing
