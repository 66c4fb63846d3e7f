/*
 * Opens a file for reading, records its size once when it is opened, and reads either from the
 * current position or from a given offset. readAt and readAll succeed only when every requested
 * byte arrives.
 */
#include "quorlin/filters/input_file.h"

namespace quorlin {

Expected<InputFile> InputFile::open(const char* path) {
  if (!path || !*path) return fail(ErrorKind::InputOutput, "no file name");
  UniqueFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, 0));
  if (!file) return fail(ErrorKind::InputOutput, "cannot open the file");
  DWORD high = 0;
  const DWORD low = GetFileSize(file.get(), &high);
  // GetFileSize returns INVALID_FILE_SIZE as the low half of some sizes that really exist, so the
  // call has failed only when the last error is also set.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return fail(ErrorKind::InputOutput, "cannot size the file");
  return InputFile(std::move(file), (static_cast<uint64_t>(high) << 32) | low, path);
}

size_t InputFile::read(std::span<uint8_t> buffer) {
  size_t total = 0;
  while (total < buffer.size()) {
    // ReadFile takes a DWORD count, so a long read goes in pieces of at most 1 GiB. A failed read
    // or a zero-byte read (end of file) ends the loop, and the caller sees a short total.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(buffer.size() - total, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file_.get(), buffer.data() + total, want, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

bool InputFile::seek(uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  const DWORD low = SetFilePointer(file_.get(), static_cast<LONG>(offset & 0xFFFFFFFFu), &high,
                                   FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

bool InputFile::readAt(uint64_t offset, std::span<uint8_t> buffer) {
  return seek(offset) && read(buffer) == buffer.size();
}

Expected<std::vector<uint8_t>> InputFile::readAll(uint64_t limit) {
  if (size_ > limit) return fail(ErrorKind::OverLimit, "the file is too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(size_));
  if (!readAt(0, bytes)) return fail(ErrorKind::InputOutput, "cannot read the file");
  return bytes;
}

}  // namespace quorlin
