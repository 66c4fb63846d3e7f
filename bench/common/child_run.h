// A program run as a child of a benchmark, timed and measured for peak
// memory. The child is started by posix_spawn rather than fork, so that no
// copy of the benchmark (and the pictures it holds) counts in its peak.
#pragma once

#include <string>
#include <vector>

namespace quorlin::bench {

struct ChildRun {
  double seconds = 0;     // wall time
  double cpuSeconds = 0;  // user and system, every thread
  long peakKiB = 0;       // peak resident memory
  bool ok = false;        // started and exited with status 0
};

enum class ChildOutput { Kept, Discarded };

// Runs `argv` (its first word looked up on PATH) and waits for it; with
// Discarded, its standard output goes to /dev/null.
ChildRun runChild(const std::vector<std::string>& argv, ChildOutput output = ChildOutput::Kept);

// Runs `command` through /bin/sh, for pipes and redirections.
ChildRun runShell(const std::string& command);

}  // namespace quorlin::bench
