// The worker of a batch: long-lived, so that the engine and the plug-ins are
// loaded once per process rather than per file, and what one document leaves
// behind would show in the worker's size.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "batch.h"
#include "batch_plan.h"
#include "output_file.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::cli {
namespace batch {
namespace {

namespace fs = std::filesystem;

constexpr int FAILED = 1;
constexpr int USAGE = 2;

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

long residentKiB() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%ld %ld", &size, &resident) == 2;
  std::fclose(statm);
  return read ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Reads one NUL-ended field from `in`; false at the end of the requests.
bool readField(std::FILE* in, std::string& field) {
  field.clear();
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\0') return true;
    field += static_cast<char>(c);
  }
  return false;
}

// What the command wrote on its standard error (the memory file behind fd
// 2), as one line: "quorlin: " prefixes dropped, the temporary output's name
// given as the output's, the source's name before its own messages dropped,
// lines joined with "; ".
std::string takeMessages(int memory, const std::string& source, const std::string& temporary,
                         const std::string& output) {
  std::fflush(stderr);
  const off_t size = ::lseek(memory, 0, SEEK_END);
  std::string text(size > 0 ? static_cast<size_t>(std::min<off_t>(size, 1 << 16)) : 0, '\0');
  if (!text.empty() && ::pread(memory, text.data(), text.size(), 0) < 0) text.clear();
  if (::ftruncate(memory, 0) != 0 || ::lseek(memory, 0, SEEK_SET) != 0) text += "\n(messages lost)";
  std::string joined;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("quorlin: " + source + ": ", 0) == 0) line.erase(0, source.size() + 11);
    else if (line.rfind("quorlin: ", 0) == 0) line.erase(0, 9);
    for (size_t at; !temporary.empty() && (at = line.find(temporary)) != std::string::npos;)
      line.replace(at, temporary.size(), output);
    for (char& c : line)
      if (c == '\r' || c == '\t') c = ' ';
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  return joined;
}

int convertOne(const Options& base, const std::string& source, const std::string& output, std::string& temporary) {
  std::error_code error;
  const fs::path folder = fs::path(output).parent_path();
  if (!folder.empty() && !fs::create_directories(folder, error) && error) {
    std::fprintf(stderr, "quorlin: %s: the folder cannot be made: %s\n", folder.c_str(), error.message().c_str());
    return FAILED;
  }
  Options options = base;
  options.file = source;
  options.output = output;
  // The command writes through its own temporary file and moves it into place.
  temporary = temporaryPathFor(output, ::getpid());
  return runConvert(options);
}

int doOne(const Options& base, const std::string& source, const std::string& output, std::string& temporary) {
  temporary.clear();
  if (base.command == "convert") return convertOne(base, source, output, temporary);
  Options options = base;
  options.file = source;
  return runQuickView(options);
}

}  // namespace

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string encodeRequest(const std::string& source, const std::string& output) {
  std::string request = source;
  request += '\0';
  request += output;
  request += '\0';
  return request;
}

bool decodeReply(const std::string& line, Reply& reply) {
  const size_t first = line.find('\t');
  const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
  if (second == std::string::npos) return false;
  char* end = nullptr;
  reply.status = static_cast<int>(std::strtol(line.c_str(), &end, 10));
  if (end != line.c_str() + first) return false;
  reply.residentKiB = std::strtol(line.c_str() + first + 1, &end, 10);
  if (end != line.c_str() + second) return false;
  reply.message = line.substr(second + 1);
  return true;
}

}  // namespace batch

int runBatchWorker(int argc, char** argv, OptionParser parse) {
  if (argc < 3) return batch::USAGE;
  // The command's own arguments, as its parser reads them: program, command, options.
  std::vector<char*> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  Options base;
  base.command = argv[2];
  if (base.command != "convert" && base.command != "quickview") return batch::USAGE;
  if (const char* problem = parse(static_cast<int>(args.size()), args.data(), base)) {
    std::fprintf(stderr, "quorlin: %s\n", problem);
    return batch::USAGE;
  }
  base.quiet = true;
  // Answers go where standard output went; the commands' own output goes
  // nowhere and their messages into a memory file, read after each file.
  const batch::Fd replies(::dup(STDOUT_FILENO));
  const batch::Fd nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const batch::Fd messages(::memfd_create("quorlin-messages", MFD_CLOEXEC));
  if (!replies || !nothing || !messages || ::dup2(nothing.get(), STDOUT_FILENO) < 0 ||
      ::dup2(messages.get(), STDERR_FILENO) < 0)
    return 1;
  std::string source, output, temporary;
  while (batch::readField(stdin, source) && batch::readField(stdin, output)) {
    const int status = batch::doOne(base, source, output, temporary);
    std::fflush(stdout);
    const std::string text = batch::takeMessages(messages.get(), source, temporary, output);
    if (!batch::writeAll(replies.get(), std::to_string(status) + "\t" + std::to_string(batch::residentKiB()) +
                                              "\t" + text + "\n"))
      return 1;
  }
  return 0;
}

}  // namespace quorlin::cli
