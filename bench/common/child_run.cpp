/*
 * Spawns a program with posix_spawnp and waits for it with wait4, filling a ChildRun from the
 * steady clock and the child's resource usage; runShell hands a command to /bin/sh -c through the
 * same path. makeInChild forks instead and runs a function in the copy, whose result becomes the
 * exit status. FileActions owns the spawn file actions for one runChild call.
 */
#include "child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

// Passed to the child, so it sees this process's environment.
extern char** environ;

namespace quorlin::bench {
namespace {

// posix_spawn's file actions, destroyed when they go.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

double secondsOf(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

ChildRun runChild(const std::vector<std::string>& argv, ChildOutput output) {
  ChildRun run;
  // Any failure, an empty argv included, returns the default ChildRun, whose ok is false.
  if (argv.empty()) return run;
  std::vector<char*> args;
  // posix_spawnp takes non-const pointers but does not change the strings; argv outlives the
  // spawn.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  FileActions actions;
  if (output == ChildOutput::Discarded &&
      posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0)
    return run;
  using Clock = std::chrono::steady_clock;
  // The clock starts before the spawn, so the child's start-up counts in its wall time.
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, args[0], actions.get(), nullptr, args.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  // Interrupted waits are retried; the usage wait4 returns belongs to this one child.
  while (wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
  // On Linux ru_maxrss is in kilobytes.
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

ChildRun runShell(const std::string& command) { return runChild({"/bin/sh", "-c", command}); }

bool makeInChild(const std::function<bool()>& make) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t maker = fork();
  if (maker < 0) return false;
  // _exit skips the atexit handlers and stdio flushing, so the child does not run the parent's
  // cleanup.
  if (maker == 0) _exit(make() ? 0 : 1);
  int status = 0;
  while (waitpid(maker, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quorlin::bench
