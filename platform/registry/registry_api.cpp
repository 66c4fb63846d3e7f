// The Win32 registry calls over the text hive. The hive file is the truth:
// each call reads it again, and each change is made to a copy of it, written
// under a file lock to a temporary file that is then renamed over the hive,
// so another process always sees a whole hive and a failed write changes
// nothing, on disk or in memory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>

#include "../kernel/handle_table.h"
#include "hive.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/registry.h"

namespace quorlin::platform {
namespace {

// A handle's registry key, kept only as the full path from its root. The key is looked up in the
// hive again on every call, so a handle can outlive its key.
class RegistryKeyObject final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::RegistryKey;
  explicit RegistryKeyObject(std::string keyPath) : path(std::move(keyPath)) {}
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  const std::string path;
};

// Picks the hive file: QUORLIN_REGISTRY when it is set and non-empty, else a file under
// XDG_CONFIG_HOME, else one under HOME, with /tmp taking the place of an unset or empty HOME. For
// example, XDG_CONFIG_HOME=/c gives /c/quorlin/registry.reg.
std::string hivePath() {
  if (const char* explicitPath = std::getenv("QUORLIN_REGISTRY"); explicitPath && *explicitPath)
    return explicitPath;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/quorlin/registry.reg";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/quorlin/registry.reg";
}

// The largest hive file read; a larger one is not taken for a hive.
constexpr off_t MAX_HIVE_BYTES = off_t{64} << 20;

// The folder part of a path: "/a/b.reg" gives "/a", "/b.reg" gives "/", and a bare "b.reg" gives
// ".".
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates each folder above the file, one prefix at a time. The search starts past the first
// character, so a leading slash never yields an empty prefix. Failures are ignored, including for
// folders that already exist.
void makeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
}

// A file or folder counts as read-only when it lacks every write permission
// bit, even for a user (root) whom the system would let write it anyway, as
// a read-only attribute binds everyone.
bool readOnly(const std::string& path, const struct stat& info, int access) {
  // access() adds the process's own view, so a file whose bits allow writing, but not by this
  // user, also counts as read-only.
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), access) != 0;
}

// Why a change to the hive at `path` cannot be written, or nothing.
std::optional<std::string> unwritableReason(const std::string& path) {
  // A hive file that does not exist yet is no reason to refuse, since the first save makes it.
  // Only an existing non-file or a read-only file is refused here.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return "the hive " + path + " is not a file";
    if (readOnly(path, info, W_OK)) return "the hive file " + path + " is read-only";
  }
  // The save renames a temporary file into this folder. That needs write and search permission on
  // the folder, even when the hive file itself is writable.
  const std::string folder = folderOf(path);
  if (::stat(folder.c_str(), &info) == 0 && readOnly(folder, info, W_OK | X_OK))
    return "the hive " + path + " cannot be changed: its folder " + folder + " is read-only";
  return std::nullopt;
}

// Holds an exclusive flock on the side file "<hive>.lock" from construction until destruction;
// closing the descriptor releases it. If the lock file cannot be opened, the object holds no lock
// and callers go on without one.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The hive file's text, or why it cannot be read. A missing file is an empty hive.
struct HiveText {
  std::string text;
  std::string problem;
};

// Reads the whole file in 64 KiB chunks, retrying reads cut short by a signal. A missing file
// gives empty text and no problem. A non-regular file, or one over MAX_HIVE_BYTES when opened,
// gives a problem. So does a file that grows past the limit while being read, and in that case the
// text read so far is kept alongside the problem.
HiveText readHiveFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return {{}, "the hive " + path + " cannot be read: " + std::strerror(errno)};
  }
  HiveText result;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MAX_HIVE_BYTES) {
    ::close(fd);
    return {{}, "the hive " + path + " is not a registry file of a plausible size"};
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || static_cast<off_t>(result.text.size()) + n > MAX_HIVE_BYTES) {
      result.problem = "the hive " + path + " cannot be read: " +
                       (n < 0 ? std::strerror(errno) : "it grew past its limit");
      break;
    }
    result.text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return result;
}

// The one process-wide view of the hive file. Each call reads the file again
// (it is small), so that another process's change is never missed.
class Registry {
 public:
  static Registry& instance() {
    static Registry registry;
    return registry;
  }

  // Runs `read` on an up-to-date hive, as far as it could be read.
  LONG read(const std::function<LONG(Hive&)>& action) {
    // Refreshing under the mutex keeps other threads from seeing hive_ half-replaced. No file lock
    // is needed, because the rename in save lets a reader see only the old file or the new one,
    // whole.
    std::lock_guard lock(mutex_);
    refresh(hivePath());
    return action(hive_);
  }

  // Runs `change` on a copy of the up-to-date hive and saves that copy when
  // `change` reports a change. Nothing is written to a damaged or read-only hive.
  LONG write(const std::function<LONG(Hive&, bool& changed)>& change) {
    std::lock_guard lock(mutex_);
    const std::string path = hivePath();
    // Refused before any folder or lock file is made, so a read-only location is left untouched.
    if (unwritableReason(path)) return ERROR_ACCESS_DENIED;
    // The lock file lives beside the hive, so its folders must exist before it can be opened.
    makeParentFolders(path);
    std::optional<FileLock> callLock;
    // Only the thread holding the recursive mutex gets here. If that thread's HiveLock already
    // holds the file lock on this path, a second descriptor locked with flock would wait on that
    // lock forever, as flock locks belong to each open file.
    if (!(heldLock_ && heldPath_ == path)) callLock.emplace(path);
    // Reading only after the file lock is taken makes read, change and save one step across
    // processes: no other writer can save between this read and the rename.
    refresh(path);
    // A damaged hive is never rewritten, because serialising it would drop the lines that could
    // not be read.
    if (!problem_.empty()) return ERROR_BADDB;
    // The change runs on a copy, so a failing change or save leaves hive_ and loadedText_ matching
    // the file on disk.
    Hive changedHive = hive_;
    bool changed = false;
    const LONG result = change(changedHive, changed);
    // A call that succeeded but changed nothing skips the synced rewrite.
    if (result != ERROR_SUCCESS || !changed) return result;
    std::string text = changedHive.serialise();
    if (!save(path, text)) return ERROR_CANTWRITE;
    // The cache takes the new state only after the rename succeeded. The next refresh then finds
    // the same text and skips parsing.
    hive_ = std::move(changedHive);
    loadedText_ = std::move(text);
    return ERROR_SUCCESS;
  }

  // A damaged hive is reported before a read-only one. When neither applies, status and reason
  // stay as HiveCheck starts them.
  HiveCheck check(bool forWriting) {
    std::lock_guard lock(mutex_);
    HiveCheck result;
    result.path = hivePath();
    refresh(result.path);
    if (!problem_.empty()) {
      result.status = ERROR_BADDB;
      result.reason = problem_;
    } else if (auto reason = forWriting ? unwritableReason(result.path) : std::nullopt) {
      result.status = ERROR_ACCESS_DENIED;
      result.reason = *reason;
    }
    return result;
  }

  // The mutex stays locked until letGo, so one thread holds the registry for a HiveLock's
  // lifetime; nested holds only count depth. The outermost hold also takes the file lock, unless
  // the hive is unwritable, in which case write refuses every change anyway.
  void hold() {
    mutex_.lock();
    if (heldDepth_++ > 0) return;
    heldPath_ = hivePath();
    if (!unwritableReason(heldPath_)) {
      makeParentFolders(heldPath_);
      heldLock_.emplace(heldPath_);
    }
  }

  // Must pair with a hold on the same thread, as the recursive mutex requires. The outermost letGo
  // drops the file lock before its unlock.
  void letGo() {
    if (--heldDepth_ == 0) heldLock_.reset();
    mutex_.unlock();
  }

 private:
  // Parsing is skipped only when the same path gives the same text as the last load and neither
  // read had a problem. Any problem forces a fresh parse, so a hive repaired on disk is picked up.
  // A read problem outranks parse damage, and the hive is then parsed from whatever partial or
  // empty text came back.
  void refresh(const std::string& path) {
    HiveText file = readHiveFile(path);
    if (path == loadedPath_ && file.problem.empty() && problem_.empty() && file.text == loadedText_)
      return;
    hive_ = Hive::parse(file.text);
    problem_ = !file.problem.empty() ? file.problem
               : hive_.damage().empty() ? std::string()
                                        : "the hive " + path + " does not read back whole: " +
                                              hive_.damage();
    loadedPath_ = path;
    loadedText_ = std::move(file.text);
  }

  // Writes a per-process temporary file beside the hive, syncs it, and renames it over the hive,
  // so the file is replaced whole or not at all. Sync and close run even after an earlier step
  // failed, so the descriptor is always closed. Any failure removes the temporary file.
  bool save(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    return true;
  }

  // Recursive, so that a thread holding a HiveLock can still make registry calls, which lock it
  // again.
  std::recursive_mutex mutex_;
  Hive hive_;
  std::string loadedPath_;
  // Together with loadedPath_, the exact text last parsed, which refresh compares against to skip
  // reparsing.
  std::string loadedText_;
  // Why the last refresh could not give a whole hive; while it is non-empty, every write is
  // refused.
  std::string problem_;
  // The lock a HiveLock holds for its thread, and on which file.
  int heldDepth_ = 0;
  std::string heldPath_;
  std::optional<FileLock> heldLock_;
};

// A null name means the key's default value. Example: REG_SZ "abc" passed as 3 bytes is stored as
// 4 with a trailing NUL, while 4 bytes already ending in NUL are stored as they are; no other type
// is padded.
RegistryValue makeValue(const char* name, DWORD type, const BYTE* data, DWORD dataSize) {
  RegistryValue value;
  value.name = name ? name : "";
  value.type = type;
  if (dataSize) value.data.assign(data, data + dataSize);
  // A string stored without its NUL reads back with one, as Win32 adds it.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && (value.data.empty() || value.data.back() != 0))
    value.data.push_back(0);
  return value;
}

// Key and value names go into the hive's text one line each.
bool nameFitsOneLine(const char* name) {
  // A null name passes, since it stands for the default value or for no subkey.
  return !name || std::strpbrk(name, "\r\n") == nullptr;
}

// The two predefined roots map to their names without a handle table entry. Any other handle is
// looked up as a registry key object, and one not found gives nothing.
std::optional<std::string> keyPath(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return std::string("HKEY_CLASSES_ROOT");
  if (key == HKEY_CURRENT_USER) return std::string("HKEY_CURRENT_USER");
  auto object = HandleTable::instance().find<RegistryKeyObject>(key);
  if (!object) return std::nullopt;
  return object->path;
}

// Root paths such as "HKEY_CURRENT_USER" hold no backslash; every path below a root does.
bool isRoot(const std::string& path) { return path.find('\\') == std::string::npos; }

LONG openHandle(const std::string& path, HKEY* result) {
  *result = HandleTable::instance().add(std::make_shared<RegistryKeyObject>(path));
  // A zero handle from the table is reported as lack of memory, with *result left at zero.
  return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// The key's values, or null when the key was deleted after it was opened.
RegistryKey* liveKey(Hive& hive, const std::string& path) {
  // A root always exists. When the hive has no section for it, the root is made in the hive being
  // worked on, so values can be set on a root before any key below it exists.
  if (isRoot(path)) {
    hive.createKey(path);
  }
  return hive.key(path);
}

}  // namespace
}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

// Creates the subkey and each missing parent, then opens a handle to it, new or not; a null or
// empty subkey opens the parent itself. Only a new key counts as a change, so reopening an
// existing key leaves the file alone.
LONG WINAPI RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, DWORD, void*,
                            HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  const auto parent = keyPath(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  if (!nameFitsOneLine(subKey)) return ERROR_INVALID_PARAMETER;
  const std::string path = joinKeyPath(*parent, subKey ? subKey : "");
  bool created = false;
  const LONG status = Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    // A key that was deleted after its handle was opened cannot gain children; roots are exempt
    // because they always exist.
    if (!isRoot(*parent) && !hive.hasKey(*parent)) return ERROR_KEY_DELETED;
    created = hive.createKey(path);
    changed = created;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  // The handle is made after write returned, outside the registry mutex.
  return openHandle(path, result);
}

LONG WINAPI RegOpenKeyExA(HKEY key, const char* subKey, DWORD, DWORD, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  const auto parent = keyPath(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  const std::string path = joinKeyPath(*parent, subKey ? subKey : "");
  // The handle records only the path, so a key found here may be gone again by the time the handle
  // is used.
  const LONG status = Registry::instance().read([&](Hive& hive) -> LONG {
    return isRoot(path) || hive.hasKey(path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (status != ERROR_SUCCESS) return status;
  return openHandle(path, result);
}

// Follows the Win32 size protocol. With a size but no buffer, it reports the size needed; with too
// small a buffer, it reports the size and copies nothing. Example: a 6-byte value with *dataSize 4
// sets *dataSize to 6 and returns ERROR_MORE_DATA.
LONG WINAPI RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                             DWORD* dataSize) {
  const auto path = keyPath(key);
  if (!path) return ERROR_INVALID_HANDLE;
  // A buffer without a size cannot be bounded.
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  return Registry::instance().read([&](Hive& hive) -> LONG {
    RegistryKey* found = liveKey(hive, *path);
    if (!found) return ERROR_KEY_DELETED;
    auto it = found->values.find(valueName ? valueName : "");
    if (it == found->values.end()) return ERROR_FILE_NOT_FOUND;
    const RegistryValue& value = it->second;
    if (type) *type = value.type;
    const auto size = static_cast<DWORD>(value.data.size());
    if (!dataSize) return ERROR_SUCCESS;
    const DWORD room = *dataSize;
    *dataSize = size;
    if (!data) return ERROR_SUCCESS;
    if (room < size) return ERROR_MORE_DATA;
    if (size) std::memcpy(data, value.data.data(), size);
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                           DWORD dataSize) {
  const auto path = keyPath(key);
  if (!path) return ERROR_INVALID_HANDLE;
  if ((!data && dataSize) || !nameFitsOneLine(valueName)) return ERROR_INVALID_PARAMETER;
  return Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    // A key deleted after its handle was opened is not brought back; roots are the exception.
    RegistryKey* found = liveKey(hive, *path);
    if (!found) return ERROR_KEY_DELETED;
    RegistryValue value = makeValue(valueName, type, data, dataSize);
    // The same value again leaves the hive file alone: hosts save their
    // settings on every close, and each save is a synced rewrite.
    const auto stored = found->values.find(value.name);
    if (stored != found->values.end() && stored->second.type == value.type && stored->second.data == value.data)
      return ERROR_SUCCESS;
    // For a name that differs only in case, the map keeps its first key text, while the stored
    // value's own name takes the new spelling.
    found->values[value.name] = std::move(value);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Unlike RegSetValueExA, this first creates the subkey and any missing parents. It counts every
// call as a change, so the file is rewritten even when the value is the same.
LONG WINAPI RegSetKeyValueA(HKEY key, const char* subKey, const char* valueName, DWORD type,
                            const void* data, DWORD dataSize) {
  const auto parent = keyPath(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  if ((!data && dataSize) || !nameFitsOneLine(subKey) || !nameFitsOneLine(valueName))
    return ERROR_INVALID_PARAMETER;
  const std::string path = joinKeyPath(*parent, subKey ? subKey : "");
  return Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    if (!isRoot(*parent) && !hive.hasKey(*parent)) return ERROR_KEY_DELETED;
    hive.createKey(path);
    hive.key(path)->values[valueName ? valueName : ""] =
        makeValue(valueName, type, static_cast<const BYTE*>(data), dataSize);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// A null or empty subkey is refused, so a handle cannot delete its own key through this call.
// Roots are refused before the hive is even read.
LONG WINAPI RegDeleteKeyA(HKEY key, const char* subKey) {
  const auto parent = keyPath(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  const std::string path = joinKeyPath(*parent, subKey);
  if (isRoot(path)) return ERROR_ACCESS_DENIED;
  return Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    switch (hive.deleteKey(path)) {
      case Hive::DeleteResult::Deleted: changed = true; return ERROR_SUCCESS;
      case Hive::DeleteResult::Missing: return ERROR_FILE_NOT_FOUND;
      case Hive::DeleteResult::HasSubkeys: return ERROR_ACCESS_DENIED;
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

// With a subkey, removes it and everything below it. With a null or empty subkey, the key itself
// stays and only its values and subkeys go. Example: a key with one value and subkeys A and B
// loses the value and both trees, and the call counts as a change if anything was removed.
LONG WINAPI RegDeleteTreeA(HKEY key, const char* subKey) {
  const auto parent = keyPath(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  const std::string path = joinKeyPath(*parent, subKey ? subKey : "");
  if (isRoot(path)) return ERROR_ACCESS_DENIED;
  // An empty subkey joins to the parent's own path, which marks the second case.
  const bool itself = path == *parent;
  return Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    RegistryKey* found = hive.key(path);
    // When the key is missing, the handle's own key reports deletion, while a named subkey reports
    // not found.
    if (!found) return itself ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    if (!itself) {
      changed = hive.deleteTree(path);
      return ERROR_SUCCESS;
    }
    changed = !found->values.empty();
    found->values.clear();
    for (const std::string& name : hive.subkeyNames(path))
      changed = hive.deleteTree(joinKeyPath(path, name)) || changed;
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegDeleteValueA(HKEY key, const char* valueName) {
  const auto path = keyPath(key);
  if (!path) return ERROR_INVALID_HANDLE;
  return Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    RegistryKey* found = liveKey(hive, *path);
    if (!found) return ERROR_KEY_DELETED;
    // Erasing nothing is not a change, so a missing value reports not found without rewriting the
    // file.
    changed = found->values.erase(valueName ? valueName : "") != 0;
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

// On input *nameSize counts room including the NUL; on output it holds the length without it.
// Example: "Run" needs 4 bytes, so *nameSize 3 gives ERROR_MORE_DATA with nothing copied, and
// *nameSize 4 copies "Run" and sets *nameSize to 3.
LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char*,
                          DWORD*, void*) {
  const auto path = keyPath(key);
  if (!path) return ERROR_INVALID_HANDLE;
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  return Registry::instance().read([&](Hive& hive) -> LONG {
    if (!isRoot(*path) && !hive.hasKey(*path)) return ERROR_KEY_DELETED;
    const auto names = hive.subkeyNames(*path);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& found = names[index];
    if (found.size() + 1 > *nameSize) return ERROR_MORE_DATA;
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameSize = static_cast<DWORD>(found.size());
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegCloseKey(HKEY key) {
  // The predefined roots are not in the handle table, so closing one succeeds and does nothing.
  // Removal names the registry key kind, so another kind of handle is not closed here.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  return HandleTable::instance().remove(key, HandleKind::RegistryKey) ? ERROR_SUCCESS
                                                                      : ERROR_INVALID_HANDLE;
}

}  // extern "C"

namespace quorlin::platform {

// Reads a string value as text for the runtime's own use, up to its first NUL. A missing key or
// value, or a type other than REG_SZ or REG_EXPAND_SZ, gives nothing.
std::optional<std::string> registryText(HKEY key, const std::string& subKey, const char* name) {
  const auto parent = keyPath(key);
  if (!parent) return std::nullopt;
  const std::string path = joinKeyPath(*parent, subKey);
  std::optional<std::string> text;
  Registry::instance().read([&](Hive& hive) -> LONG {
    RegistryKey* found = hive.key(path);
    if (!found) return ERROR_FILE_NOT_FOUND;
    auto it = found->values.find(name ? name : "");
    if (it == found->values.end()) return ERROR_FILE_NOT_FOUND;
    if (it->second.type != REG_SZ && it->second.type != REG_EXPAND_SZ) return ERROR_FILE_NOT_FOUND;
    const auto& data = it->second.data;
    size_t length = 0;
    while (length < data.size() && data[length] != 0) ++length;
    text.emplace(data.begin(), data.begin() + static_cast<ptrdiff_t>(length));
    return ERROR_SUCCESS;
  });
  return text;
}

std::string registryHivePath() { return hivePath(); }

HiveCheck checkRegistryHive(bool forWriting) { return Registry::instance().check(forWriting); }

// Holds the mutex for this object's lifetime, and the file lock when the hive can be written. No
// other thread of this process, and no writer in another process, can come between the calls this
// thread makes meanwhile.
HiveLock::HiveLock() { Registry::instance().hold(); }

HiveLock::~HiveLock() { Registry::instance().letGo(); }

}  // namespace quorlin::platform
