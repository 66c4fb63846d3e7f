/*
 * Gives the BMP reader one bounds-checked, random-access way to read bytes, from either a locked
 * memory block or a file opened for sequential scanning. open chooses the source from the
 * request's flags and records its size. readAt checks every read against that size, then copies
 * from memory or calls readFromFile. readFromFile seeks only when the offset differs from the
 * tracked file position, so reads that follow on from one another skip the seek. release unlocks
 * or closes whichever source is held.
 */
#include "bmp_source.h"

#include <algorithm>
#include <cstring>

namespace quorlin::bmp {

Expected<BmpSource> BmpSource::open(const FileRequest& request) {
  BmpSource source;
  if (request.sourceFlags & SOURCE_IN_MEMORY) {
    if (request.memoryImage == 0) return fail(ErrorKind::Malformed, "no memory image");
    source.memory_ = GlobalLockGuard(request.memoryImage);
    if (!source.memory_) return fail(ErrorKind::InputOutput, "the memory image cannot be locked");
    source.size_ = source.memory_.size();
    return source;
  }
  // fileName is a fixed field: never read past it, even without a NUL.
  if (std::memchr(request.fileName, '\0', sizeof request.fileName) == nullptr)
    return fail(ErrorKind::Malformed, "file name is not terminated");
  source.file_ = UniqueFile(CreateFileA(request.fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, 0));
  if (!source.file_) return fail(ErrorKind::InputOutput, "cannot open the file");
  DWORD high = 0;
  const DWORD low = GetFileSize(source.file_.get(), &high);
  // A low word equal to INVALID_FILE_SIZE can also belong to a large file, so only a nonzero last
  // error marks a real failure.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return fail(ErrorKind::InputOutput, "cannot size the file");
  source.size_ = (uint64_t{high} << 32) | low;
  return source;
}

bool BmpSource::readAt(uint64_t offset, std::span<uint8_t> out) {
  // The bound is written as a subtraction so it cannot overflow: with size 100 and offset 90, a
  // 20-byte read fails because 20 > 10.
  if (offset > size_ || out.size() > size_ - offset) return false;
  if (memory_) {
    std::memcpy(out.data(), memory_.data() + offset, out.size());
    return true;
  }
  // A source holding neither a memory block nor a file reads nothing.
  return file_ && readFromFile(offset, out);
}

bool BmpSource::readFromFile(uint64_t offset, std::span<uint8_t> out) {
  // filePosition_ mirrors the system's file pointer, which each ReadFile advances by the bytes it
  // got.
  if (offset != filePosition_) {
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low =
        SetFilePointer(file_.get(), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    filePosition_ = offset;
  }
  size_t done = 0;
  while (done < out.size()) {
    // Each ReadFile is capped at 1 GiB so that the count always fits in a DWORD.
    const auto want = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
    DWORD got = 0;
    // Zero bytes read means end of file, so the loop stops and the size comparison below returns
    // false.
    if (!ReadFile(file_.get(), out.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
    filePosition_ += got;
  }
  return done == out.size();
}

void BmpSource::release() {
  memory_.unlock();
  file_.reset();
}

}  // namespace quorlin::bmp
