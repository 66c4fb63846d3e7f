// The commands about the control module itself: its registration in the
// registry hive, and its version. Each returns the process's exit status:
// 0 done, 1 failed (said on stderr), 2 usage.
#pragma once

namespace quorlin::cli {

// quorlin register [--unregister] [MODULE]; `args` are the words after "register".
int runRegister(int count, char** args);
// quorlin --version
int runVersion();

}  // namespace quorlin::cli
