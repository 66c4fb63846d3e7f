// A printed document as a PDF file: written under a new name beside the
// final one and renamed into place when complete, so that an abandoned or
// failed document leaves nothing and an existing file is replaced whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "print_destination.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform::print {
namespace {

constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t FALLBACK_UMASK = 022;

// The process's umask, read without changing it.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  return FALLBACK_UMASK;
}

DWORD errorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    default: return ERROR_WRITE_FAULT;
  }
}

class PdfFileDestination final : public PrintDestination {
 public:
  PdfFileDestination(std::string path, std::string temporary, int descriptor)
      : path_(std::move(path)), temporary_(std::move(temporary)), descriptor_(descriptor) {}
  ~PdfFileDestination() override { abandon(); }

  bool write(const void* data, size_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0 && descriptor_ >= 0) {
      const ssize_t written = ::write(descriptor_, bytes, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        SetLastError(errorOf(errno));
        return false;
      }
      bytes += written;
      size -= static_cast<size_t>(written);
    }
    return descriptor_ >= 0;
  }

  bool complete() override {
    if (descriptor_ < 0) return false;
    const bool closed = ::close(descriptor_) == 0;
    descriptor_ = -1;
    if (!closed || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      SetLastError(errorOf(errno));
      std::remove(temporary_.c_str());
      return false;
    }
    return true;
  }

  void abandon() override {
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    descriptor_ = -1;
    std::remove(temporary_.c_str());
  }

  int jobNumber() const override { return 1; }

 private:
  std::string path_;
  std::string temporary_;
  int descriptor_;
};

}  // namespace

std::unique_ptr<PrintDestination> openPdfFile(const std::string& path) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string pattern = path + ".part-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    SetLastError(errorOf(errno));
    return nullptr;
  }
  // The finished PDF gets the permissions any new file of the user gets.
  ::fchmod(descriptor, NEW_FILE_MODE & ~currentUmask());
  return std::make_unique<PdfFileDestination>(path, std::string(name.data()), descriptor);
}

}  // namespace quorlin::platform::print
