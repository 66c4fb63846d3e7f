// quorlin quickview|convert over many files: gathers and shards the sources,
// decides which outputs are due, hands those to worker processes and sums up.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "batch.h"
#include "batch_plan.h"
#include "engine_session.h"
#include "option_rules.h"
#include "progress_line.h"

// Passed to posix_spawn so each worker gets this process's environment.
extern char** environ;

namespace quorlin::cli {
namespace {

namespace fs = std::filesystem;
using namespace batch;

constexpr int FAILED_STATUS = 1;
constexpr int USAGE_STATUS = 2;
// The largest --jobs accepted. It is also the cap on the online processor count when the affinity
// mask cannot be read.
constexpr int MAX_JOBS = 256;
// How long one file may take before its worker is stopped: far beyond the
// largest drawing's second or two, so only a hung worker meets it.
constexpr long DEFAULT_TIMEOUT_SECONDS = 600;
// The largest --timeout accepted, one day.
constexpr long MOST_TIMEOUT_SECONDS = 86400;

// The batch's own options. Each needs a value, and any one of them makes isBatch answer yes.
const std::set<std::string> BATCH_OPTIONS = {"--from-list", "--out-dir", "--to", "--shard", "--jobs", "--timeout"};

// What readRequest gathers from the command line. passed keeps the worker options as typed for the
// workers' argv, and options holds them parsed, for the checks made here.
struct BatchRequest {
  std::string command;
  std::vector<std::string> names;
  std::vector<std::string> lists;
  std::string outDir;
  std::string format;
  std::string shard;
  int jobs = 0;  // 0: one a core
  long timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;  // 0: no limit
  bool quiet = false;
  std::vector<std::string> passed;  // options for the workers
  Options options;                  // the same, read
};

struct Job {
  std::string source;
  std::string output;
};

struct Outcome {
  std::string source;
  std::string reason;
};

// Counts for the closing summary. failed also takes problems found before any worker runs, such as
// unreadable names or clashing outputs.
struct Summary {
  size_t done = 0;
  size_t skipped = 0;
  std::vector<Outcome> failed;
  std::vector<Outcome> warned;
};

int usage(const std::string& command, const std::string& problem) {
  std::fprintf(stderr, "quorlin: %s\nquorlin help %s: what a batch takes\n", problem.c_str(), command.c_str());
  return USAGE_STATUS;
}

// The options of a batch; a message for the first bad one.
std::string readRequest(int argc, char** argv, OptionParser parse, BatchRequest& request) {
  // argv[1] is the command; its arguments start at 2.
  request.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--quiet") request.quiet = true;
    else if (BATCH_OPTIONS.count(arg) && !hasValue) return arg + " needs a value";
    else if (arg == "--from-list") request.lists.push_back(argv[++i]);
    else if (arg == "--out-dir") request.outDir = argv[++i];
    else if (arg == "--to") request.format = argv[++i];
    else if (arg == "--shard") request.shard = argv[++i];
    else if (arg == "--jobs") {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long jobs = std::strtol(value.c_str(), &end, 10);
      // strtol with the end check rejects an empty value, trailing text such as 4x, and numbers
      // outside 1 to 256.
      if (value.empty() || *end != '\0' || jobs < 1 || jobs > MAX_JOBS) return "--jobs takes a number from 1 to 256";
      request.jobs = static_cast<int>(jobs);
    } else if (arg == "--timeout") {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 0 || seconds > MOST_TIMEOUT_SECONDS)
        return "--timeout takes seconds from 0 (no limit) to 86400";
      request.timeoutSeconds = seconds;
    } else if (const OptionRule* rule = findOptionRule(arg); rule && rule->forWorkers && (hasValue || !rule->takesValue)) {
      request.passed.push_back(arg);
      if (rule->takesValue) request.passed.push_back(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-') request.names.push_back(arg);
    else return arg == "-o" ? "a batch writes into --out-dir DIR with --to FORMAT, not -o" : "unknown or incomplete option " + arg;
  }
  if (request.names.empty() && request.lists.empty()) return "no file named";
  if (request.command == "convert") {
    if (request.outDir.empty() || request.format.empty()) return "a batch convert needs --out-dir DIR and --to png|pbm|bmp";
    if (request.format != "png" && request.format != "pbm" && request.format != "bmp") return "--to takes png, pbm or bmp";
  } else if (!request.outDir.empty() || !request.format.empty()) {
    return "quick views are written beside their documents: no --out-dir or --to";
  }
  // The worker options are parsed again here, behind the program name and command, so a bad one is
  // reported before any worker starts. args points into request.passed, which must not change
  // while parse runs.
  std::vector<char*> args{argv[0], argv[1]};
  for (std::string& option : request.passed) args.push_back(option.data());
  request.options.command = request.command;
  if (const char* problem = parse(static_cast<int>(args.size()), args.data(), request.options)) return problem;
  const Options& o = request.options;
  if (request.command == "quickview" && (o.quickWidth <= 0 || o.quickHeight <= 0 || (o.displayed && !o.sizeGiven)))
    return "quickview needs a positive --width and --height, and --size with --displayed";
  return {};
}

int coreCount() {
  cpu_set_t set;
  // Counts the processors this process may run on. If the mask cannot be read, the online count
  // clamped to 1 to 256 is used.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::clamp(::sysconf(_SC_NPROCESSORS_ONLN), 1L, static_cast<long>(MAX_JOBS)));
}

// The extensions the engine's filters read, for walking folders.
Expected<std::vector<std::string>> readableExtensions(const std::string& filterFolder) {
  // Starts an engine session only to list its filters; an empty filter folder means the module
  // folder.
  auto session = EngineSession::start(filterFolder.empty() ? moduleFolder() : filterFolder);
  if (!session) return session.error();
  std::vector<std::string> extensions;
  for (const FilterDescriptor& filter : (*session)->filters()) {
    // The extension field is a fixed array that may lack a terminator, so strnlen bounds its
    // length.
    const auto listed = extensionsOf(std::string(filter.extension, strnlen(filter.extension, sizeof filter.extension)));
    extensions.insert(extensions.end(), listed.begin(), listed.end());
  }
  return extensions;
}

// The jobs due; the others counted as skipped or failed.
std::vector<Job> planJobs(const BatchRequest& request, const std::vector<Source>& sources, Summary& summary) {
  std::vector<Job> jobs;
  std::map<std::string, std::string> claimed;  // output → the source that writes it
  for (const Source& source : sources) {
    const std::string output = request.command == "convert"
                                   ? convertOutput(source, request.outDir, request.format).string()
                                   : quickViewPath(source.path.string());
    // Outputs are compared after lexical normalising, so out/./a.png and out/a.png clash. The
    // later source fails and names the earlier one, which keeps its job.
    const auto [first, inserted] = claimed.emplace(fs::path(output).lexically_normal().string(), source.path.string());
    if (!inserted) {
      summary.failed.push_back({source.path.string(), "its output " + output + " is also " + first->second + "'s"});
      continue;
    }
    // decide sorts each remaining output into refused (a failure), up to date (skipped) or due (a
    // job).
    const Decision decision = decide(source.path, output);
    if (decision.due == Due::Refused) summary.failed.push_back({source.path.string(), decision.reason});
    else if (decision.due == Due::UpToDate) ++summary.skipped;
    else jobs.push_back({source.path.string(), output});
  }
  return jobs;
}

// A worker process and the pipes to it.
class Worker {
 public:
  static std::unique_ptr<Worker> start(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    // Both pipes are close-on-exec, so a worker inherits only the two ends duplicated onto its
    // standard input and output, not other workers' pipes.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return nullptr;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Starts this same executable again, with args as its argv.
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      return nullptr;
    }
    return std::unique_ptr<Worker>(new Worker(pid, toChild[1], fromChild[0]));
  }
  // Closing the requests lets the worker finish and exit. The wait then reaps it, retried when
  // interrupted, unless ending already did.
  ~Worker() {
    closeRequests();
    if (replies_ >= 0) ::close(replies_);
    int status = 0;
    while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool send(const Job& given) { return writeAll(requests_, encodeRequest(given.source, given.output)); }
  // Ends the requests: the worker finishes and exits.
  void closeRequests() {
    if (requests_ >= 0) ::close(requests_);
    requests_ = -1;
  }
  int replies() const { return replies_; }
  long pid() const { return pid_; }
  // Reads what is there; false at the end (the worker exited).
  bool readSome() {
    char chunk[4096];
    const ssize_t n = ::read(replies_, chunk, sizeof chunk);
    // An interrupted read is not the end; end of file or an error is.
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    pending_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  // The next whole reply line, if one came.
  bool nextLine(std::string& line) {
    const size_t end = pending_.find('\n');
    if (end == std::string::npos) return false;
    line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return true;
  }
  // Kills a worker that has taken too long; its replies then end.
  void stop() {
    // The signal is sent once. stopped also keeps feed from giving this worker another job.
    if (pid_ > 0 && !stopped) ::kill(pid_, SIGKILL);
    stopped = true;
  }
  // How the worker ended, once its replies ended.
  std::string ending() {
    // Blocks until the worker exits, then names the signal or gives the exit status. pid_ is
    // cleared so the destructor does not wait again.
    closeRequests();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFSIGNALED(status)) return std::string("the worker ended on signal ") + strsignal(WTERMSIG(status));
    return "the worker ended with status " + std::to_string(WEXITSTATUS(status));
  }

  // Set and cleared by Dispatcher: job while a request is out, started for the timeout, stopped
  // once killed.
  std::optional<size_t> job;  // the job it is doing
  std::chrono::steady_clock::time_point started;  // when it was given the job
  bool stopped = false;        // killed for taking too long

 private:
  Worker(pid_t pid, int requests, int replies) : pid_(pid), requests_(requests), replies_(replies) {}
  pid_t pid_;
  int requests_;
  int replies_;
  std::string pending_;
};

// Keeps each worker busy with one job at a time. feed hands out the next job, and poll waits for
// replies or the earliest deadline. serve records each reply line and feeds again. A worker whose
// replies end is reaped, its job is failed, and it is replaced while jobs remain. run returns once
// finished_ reaches the number of jobs.
class Dispatcher {
 public:
  Dispatcher(const BatchRequest& request, const std::vector<Job>& jobs, Summary& summary)
      : jobs_(jobs), summary_(summary), convert_(request.command == "convert"),
        timeout_(std::chrono::seconds(request.timeoutSeconds)) {
    args_ = {"quorlin", "batch-worker", request.command};
    args_.insert(args_.end(), request.passed.begin(), request.passed.end());
    const int wanted = request.jobs > 0 ? request.jobs : coreCount();
    // Never more workers than jobs. With no jobs none start, and run returns true at once.
    workerCount_ = std::min(static_cast<size_t>(wanted), jobs.size());
    if (ProgressLine::wanted(stderr, request.quiet))
      progress_ = std::make_unique<ProgressLine>(request.command + " " + std::to_string(jobs.size()) + " files", stderr);
  }

  // Runs every job; false when no worker could be started.
  bool run() {
    for (size_t i = 0; i < workerCount_; ++i)
      if (auto worker = Worker::start(args_)) workers_.push_back(std::move(worker));
    // false only when jobs exist and not one worker started.
    if (workers_.empty() && !jobs_.empty()) return false;
    for (auto& worker : workers_) feed(*worker);
    while (finished_ < jobs_.size()) {
      std::vector<pollfd> fds;
      for (auto& worker : workers_) fds.push_back({worker->replies(), POLLIN, 0});
      // Every worker has ended and none could be replaced, so the remaining jobs can never finish.
      if (fds.empty()) return false;
      // The poll timeout is the time to the first deadline, so overdue workers are stopped even
      // when no worker writes.
      if (::poll(fds.data(), fds.size(), msUntilFirstOverdue()) < 0 && errno != EINTR) return false;
      stopOverdueWorkers();
      // serve may reset an entry and append a replacement. Resetting rather than erasing keeps
      // indices matching fds until the erase below.
      for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents) serve(i);
      std::erase_if(workers_, [](const std::unique_ptr<Worker>& w) { return !w; });
    }
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // How long poll may wait before a busy worker has taken too long; -1: no limit.
  int msUntilFirstOverdue() const {
    // Example: with a 600 s limit and the oldest busy worker started 599.5 s ago, poll waits 500
    // ms. A deadline already passed gives 0, and the wait is capped at 1,000,000 ms.
    if (timeout_.count() == 0) return -1;
    std::optional<Clock::time_point> first;
    for (const auto& worker : workers_)
      if (worker->job && !worker->stopped && (!first || worker->started < *first)) first = worker->started;
    if (!first) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first + timeout_ - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 1'000'000));
  }

  void stopOverdueWorkers() {
    if (timeout_.count() == 0) return;
    const Clock::time_point now = Clock::now();
    for (auto& worker : workers_)
      if (worker->job && now - worker->started >= timeout_) worker->stop();
  }

  void feed(Worker& worker) {
    if (worker.stopped) return;  // its replacement takes the next job
    // With no job left the requests are closed, so the worker exits and its replies end. serve
    // then reaps it without recording anything.
    if (next_ >= jobs_.size()) {
      worker.closeRequests();
      return;
    }
    worker.started = Clock::now();
    worker.job = next_++;
    worker.send(jobs_[*worker.job]);  // a worker gone shows as the end of its replies
  }

  void serve(size_t index) {
    Worker& worker = *workers_[index];
    const bool open = worker.readSome();
    // One read may bring several lines or part of one. Only whole lines are taken; the rest waits
    // in pending_.
    for (std::string line; worker.nextLine(line);) {
      Reply reply;
      // A line with no job outstanding is dropped. A stopped worker whose reply still came has its
      // job recorded here, is not fed again, and so ends with no job.
      if (!worker.job) continue;
      const Job& job = jobs_[*worker.job];
      // A line that does not decode still finishes the job, as a failure.
      if (!decodeReply(line, reply)) reply = {FAILED_STATUS, 0, "the worker's answer was not understood"};
      record(job, reply);
      worker.job.reset();
      feed(worker);
    }
    // Only at the end of its replies is a worker reaped.
    if (open) return;
    const long pid = worker.pid();
    const bool stopped = worker.stopped;
    std::string ending = worker.ending();
    // A worker killed for time gets the timeout as its reason instead of the signal.
    if (stopped)
      ending = "took longer than " + std::to_string(timeout_.count()) + " s; its worker was stopped";
    if (worker.job) {
      const Job& job = jobs_[*worker.job];
      record(job, {FAILED_STATUS, 0, ending});
      // Whatever the dead worker left at its output is handled here, given the worker's pid.
      if (convert_) removeLeftovers(job.output, pid);
      else restoreQuickView(job.output, pid);
    }
    workers_[index].reset();
    // A worker that died on a damaged file is replaced while work remains.
    if (next_ < jobs_.size())
      if (auto replacement = Worker::start(args_)) {
        feed(*replacement);
        workers_.push_back(std::move(replacement));
      }
  }

  void record(const Job& job, const Reply& reply) {
    ++finished_;
    // Status 0 counts as done. A message with it, less any leading "warning: ", becomes a warning.
    if (reply.status == 0) {
      ++summary_.done;
      const std::string prefix = "warning: ";
      std::string message = reply.message;
      if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
      if (!message.empty()) summary_.warned.push_back({job.source, message});
    } else {
      summary_.failed.push_back({job.source, reply.message.empty() ? "failed" : reply.message});
    }
    // Example: 3 of 8 jobs finished shows 37, by integer division.
    if (progress_) progress_->show(static_cast<int32_t>(finished_ * 100 / jobs_.size()));
  }

  const std::vector<Job>& jobs_;
  Summary& summary_;
  bool convert_;
  std::chrono::seconds timeout_;  // 0: no limit
  std::vector<std::string> args_;
  size_t workerCount_ = 0;
  std::vector<std::unique_ptr<Worker>> workers_;
  size_t next_ = 0;
  size_t finished_ = 0;
  std::unique_ptr<ProgressLine> progress_;
};

// Sorted by source, so the listing does not depend on which worker finished first. Exit status is
// 1 when anything failed.
int printSummary(Summary& summary) {
  const auto bySource = [](const Outcome& a, const Outcome& b) { return a.source < b.source; };
  std::sort(summary.warned.begin(), summary.warned.end(), bySource);
  std::sort(summary.failed.begin(), summary.failed.end(), bySource);
  for (const Outcome& warning : summary.warned) std::printf("warning %s: %s\n", warning.source.c_str(), warning.reason.c_str());
  for (const Outcome& failure : summary.failed) std::printf("failed %s: %s\n", failure.source.c_str(), failure.reason.c_str());
  std::printf("done %zu, skipped %zu, failed %zu\n", summary.done, summary.skipped, summary.failed.size());
  return summary.failed.empty() ? 0 : FAILED_STATUS;
}

}  // namespace

// Values of options that take one are stepped over so they are not counted as names. convert with
// one file name alone is not a batch; two names, one folder or any batch option is.
bool isBatch(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "convert") != 0 && std::strcmp(argv[1], "quickview") != 0)) return false;
  int names = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (BATCH_OPTIONS.count(arg)) return true;
    if (const OptionRule* rule = findOptionRule(arg); rule && rule->takesValue) ++i;
    else if (!arg.empty() && arg[0] != '-') {
      std::error_code ignored;
      if (++names > 1 || fs::is_directory(arg, ignored)) return true;
    }
  }
  return false;
}

int runBatch(int argc, char** argv, OptionParser parse) {
  BatchRequest request;
  // Usage errors exit with status 2, before anything is gathered.
  if (const std::string problem = readRequest(argc, argv, parse, request); !problem.empty()) return usage(argv[1], problem);
  Shard shard;
  // auto takes the shard from the environment; without --shard, shard keeps its default.
  if (request.shard == "auto") {
    const AutoShard given = shardFromEnvironment();
    if (!given.shard) return usage(argv[1], given.problem);
    shard = *given.shard;
  } else if (!request.shard.empty()) {
    const auto parsed = parseShard(request.shard);
    if (!parsed) return usage(argv[1], "--shard takes I/N with 0 <= I < N, or auto");
    shard = *parsed;
  }
  auto extensions = readableExtensions(request.options.filterFolder);
  if (!extensions) {
    std::fprintf(stderr, "quorlin: %s\n", extensions.error().message.c_str());
    return FAILED_STATUS;
  }
  const Gathered gathered = gatherSources(request.names, request.lists, *extensions, request.outDir);
  // With nothing found and nothing wrong, the message lists the known extensions once each, sorted
  // through a set.
  if (gathered.sources.empty() && gathered.problems.empty()) {
    std::string known;
    for (const std::string& extension : std::set<std::string>(extensions->begin(), extensions->end()))
      known += (known.empty() ? "." : ", .") + extension;
    std::fprintf(stderr, "quorlin: no file to do: none found with an extension the filters read (%s)\n",
                 known.c_str());
    return FAILED_STATUS;
  }
  Summary summary;
  // Names that could not be gathered count as failures in the summary.
  for (const auto& [name, reason] : gathered.problems) summary.failed.push_back({name, reason});
  // The shard is taken before planning, so each shard checks and claims only the outputs of its
  // own share.
  const std::vector<Job> jobs = planJobs(request, takeShard(gathered.sources, shard), summary);
  ::signal(SIGPIPE, SIG_IGN);
  // The dispatcher goes, and its progress line with it, before the summary.
  if (!Dispatcher(request, jobs, summary).run()) {
    std::fprintf(stderr, "quorlin: the batch's workers could not be started\n");
    return FAILED_STATUS;
  }
  return printSummary(summary);
}

}  // namespace quorlin::cli
