#include "output_file.h"

#include <unistd.h>

namespace quorlin::cli {

OutputFile::OutputFile(std::string destination)
    : destination_(std::move(destination)),
      temporary_(destination_ + ".part-" + std::to_string(::getpid())) {}

OutputFile::~OutputFile() {
  if (!committed_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

bool OutputFile::commit() {
  std::error_code error;
  std::filesystem::rename(temporary_, destination_, error);
  committed_ = !error;
  return committed_;
}

}  // namespace quorlin::cli
