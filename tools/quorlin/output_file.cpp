/*
 * Names the temporary and kept-aside files by appending a suffix and the process id to the given
 * path. OutputFile has the caller write to the temporary path and moves it over the destination on
 * commit; its destructor deletes the temporary if no commit succeeded. writeOutputFile runs that
 * sequence around a write callback.
 */
#include "output_file.h"

#include <unistd.h>

namespace quorlin::cli {

// "out.png" for process 4242 gives "out.png.part-4242".
std::string temporaryPathFor(const std::string& destination, long pid) {
  return destination + ".part-" + std::to_string(pid);
}

std::string keptAsidePathFor(const std::string& quickView, long pid) {
  return quickView + ".old-" + std::to_string(pid);
}

OutputFile::OutputFile(std::string destination)
    : destination_(std::move(destination)), temporary_(temporaryPathFor(destination_, ::getpid())) {}

OutputFile::~OutputFile() {
  if (!committed_) {
    // A missing temporary, as when the write never created it, is not reported.
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

bool OutputFile::commit() {
  std::error_code error;
  std::filesystem::rename(temporary_, destination_, error);
  // Set only when the move succeeds, so the destructor still removes the temporary after a failed
  // move.
  committed_ = !error;
  return committed_;
}

Status writeOutputFile(const std::string& destination, const std::function<Status(const std::string&)>& write) {
  OutputFile out(destination);
  if (Status written = write(out.temporaryPath()); !written) return written;
  if (!out.commit()) return fail(ErrorKind::InputOutput, "cannot move the file into place");
  return ok();
}

Status checkOutputIsNotSource(const std::string& source, const std::string& destination) {
  std::error_code error;
  // equivalent reports an error when either path does not exist, as with a new destination, and
  // that passes the check.
  if (std::filesystem::equivalent(source, destination, error) && !error)
    return fail(ErrorKind::InputOutput, "the output is the file being read; name another output");
  return ok();
}

}  // namespace quorlin::cli
