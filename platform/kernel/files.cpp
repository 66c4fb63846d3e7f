// Files over POSIX descriptors, with Win32 names, dispositions and errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "handle_table.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform {
namespace {

// Owns one POSIX descriptor and closes it when the table's last reference to the object goes; fd
// never changes after construction.
class FileObject final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::File;
  explicit FileObject(int descriptor) : fd(descriptor) {}
  ~FileObject() override { ::close(fd); }
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  const int fd;
};

// Any errno not listed here is reported as ERROR_ACCESS_DENIED.
DWORD errorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Access with neither GENERIC_READ nor GENERIC_WRITE opens read-only. For example, GENERIC_WRITE
// with OPEN_ALWAYS gives O_WRONLY | O_CREAT | O_CLOEXEC. An unknown disposition returns -1, which
// CreateFileA rejects.
int openFlags(DWORD access, DWORD disposition) {
  int flags = O_CLOEXEC;
  const bool read = access & GENERIC_READ;
  const bool write = access & GENERIC_WRITE;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return flags;
    case OPEN_ALWAYS: return flags | O_CREAT;
    case TRUNCATE_EXISTING: return flags | O_TRUNC;
    default: return -1;
  }
}

// Sets ERROR_INVALID_HANDLE whenever the lookup yields no FileObject.
std::shared_ptr<FileObject> findFile(HANDLE handle) {
  auto file = HandleTable::instance().find<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

}  // namespace
}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

HANDLE WINAPI CreateFileA(const char* path, DWORD access, DWORD /*share*/, void* /*security*/,
                          DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/) {
  const int flags = openFlags(access, disposition);
  // TRUNCATE_EXISTING needs write access, because truncating a file opened only for reading is
  // refused here rather than left to open().
  if (!path || flags < 0 || (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Existence is checked before the open, so the ERROR_ALREADY_EXISTS report at the end can tell a
  // new file from an old one.
  const bool existed = ::access(path, F_OK) == 0;
  // Files that are created get mode 0666, reduced by the process umask.
  const int fd = ::open(path, flags, 0666);
  if (fd < 0) {
    SetLastError(errorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  // open() can succeed read-only on a directory, so directories are rejected here and the
  // descriptor is closed.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = HandleTable::instance().add(std::make_shared<FileObject>(fd));
  if (handle == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  // A successful CREATE_ALWAYS or OPEN_ALWAYS on an existing file reports ERROR_ALREADY_EXISTS;
  // every other success clears the last error.
  const bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, void*) {
  // *read starts at 0, so early failures report no bytes.
  if (read) *read = 0;
  auto file = findFile(handle);
  if (!file) return FALSE;
  if (!buffer && toRead > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  // Reads repeat until toRead bytes arrive or end of file, retrying on EINTR. For example, asking
  // for 100 bytes with 40 left returns TRUE with *read set to 40.
  while (done < toRead) {
    const ssize_t n = ::read(file->fd, static_cast<uint8_t*>(buffer) + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // EBADF here means the descriptor is not open for reading, so it is reported as
      // ERROR_ACCESS_DENIED.
      SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      if (read) *read = done;
      return FALSE;
    }
    if (n == 0) break;  // end of file: success with fewer bytes, as Win32 does
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written, void*) {
  if (written) *written = 0;
  auto file = findFile(handle);
  if (!file) return FALSE;
  if (!buffer && toWrite > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  while (done < toWrite) {
    const ssize_t n =
        ::write(file->fd, static_cast<const uint8_t*>(buffer) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    // A write returning 0 counts as failure, so the loop cannot spin without progress.
    if (n <= 0) {
      SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT);
      if (written) *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
  auto file = findFile(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  // With distanceHigh, the two halves form one 64-bit offset; without it, distance is
  // sign-extended. So distance 0xFFFFFFFF gives -1 alone, or 4294967295 with *distanceHigh set to
  // 0.
  const int64_t offset =
      distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                          static_cast<uint32_t>(distance))
                   : static_cast<int64_t>(distance);
  const int whence = method == FILE_BEGIN ? SEEK_SET
                     : method == FILE_CURRENT ? SEEK_CUR
                     : method == FILE_END ? SEEK_END
                                          : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t result = ::lseek(file->fd, offset, whence);
  if (result < 0) {
    // lseek reports EINVAL for a position before the start of the file.
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(result) >> 32);
  // Clearing the last error lets a caller tell a real low half of 0xFFFFFFFF from
  // INVALID_SET_FILE_POINTER.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(result);
}

DWORD WINAPI GetFileSize(HANDLE handle, DWORD* sizeHigh) {
  auto file = findFile(handle);
  if (!file) return INVALID_FILE_SIZE;
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  // The size is split like a file position: the high 32 bits go to *sizeHigh when it is given, and
  // the low 32 bits are returned.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size);
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  // Only handles of kind File are removed, so passing a memory or module handle fails with
  // ERROR_INVALID_HANDLE.
  if (!HandleTable::instance().remove(handle, HandleKind::File)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DeleteFileA(const char* path) {
  // A null path is ERROR_INVALID_PARAMETER; any unlink failure is mapped from errno.
  if (!path || ::unlink(path) != 0) {
    SetLastError(path ? errorFromErrno(errno) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
