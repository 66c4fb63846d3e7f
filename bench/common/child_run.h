// A program run as a child of a benchmark, timed and measured for peak
// memory. A child's peak counts its parent's own highest memory use: Linux
// records the parent's high-water mark in the child when the child starts
// its program, however it was spawned, and keeps it after the parent frees
// the memory. So a benchmark keeps its own process small and makes its
// large fixtures in a forked child (makeInChild) that ends with them.
#pragma once

#include <functional>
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

// Runs `make` in a forked child and waits for it: whether it returned true.
bool makeInChild(const std::function<bool()>& make);

}  // namespace quorlin::bench
