// The Win32 registry calls over the text hive. The hive file is the truth:
// before each call the cached copy is reloaded if the file changed, and each
// change is written under a file lock to a temporary file that is then renamed
// over the hive, so another process always sees a whole hive.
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
#include <sstream>

#include "../kernel/handle_table.h"
#include "hive.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/registry.h"

namespace quorlin::platform {
namespace {

class RegistryKeyObject final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::RegistryKey;
  explicit RegistryKeyObject(std::string keyPath) : path(std::move(keyPath)) {}
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  const std::string path;
};

std::string hivePath() {
  if (const char* explicitPath = std::getenv("QUORLIN_REGISTRY"); explicitPath && *explicitPath)
    return explicitPath;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/quorlin/registry.reg";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/quorlin/registry.reg";
}

void makeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
}

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

FileStamp stampOf(const std::string& path) {
  struct stat info {};
  FileStamp stamp;
  if (::stat(path.c_str(), &info) == 0) {
    stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  }
  return stamp;
}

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

// The one process-wide view of the hive file.
class Registry {
 public:
  static Registry& instance() {
    static Registry registry;
    return registry;
  }

  // Runs `read` on an up-to-date hive.
  LONG read(const std::function<LONG(Hive&)>& action) {
    std::lock_guard lock(mutex_);
    refresh(hivePath());
    return action(hive_);
  }

  // Runs `change` on an up-to-date hive and saves it when `change` reports a change.
  LONG write(const std::function<LONG(Hive&, bool& changed)>& change) {
    std::lock_guard lock(mutex_);
    const std::string path = hivePath();
    makeParentFolders(path);
    FileLock fileLock(path);
    refresh(path);
    bool changed = false;
    const LONG result = change(hive_, changed);
    if (result == ERROR_SUCCESS && changed && !save(path)) return ERROR_CANTWRITE;
    return result;
  }

 private:
  void refresh(const std::string& path) {
    const FileStamp stamp = stampOf(path);
    if (path == loadedPath_ && stamp == loadedStamp_) return;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    hive_ = Hive::parse(text.str());
    loadedPath_ = path;
    loadedStamp_ = stamp;
  }

  bool save(const std::string& path) {
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const std::string text = hive_.serialise();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    loadedStamp_ = stampOf(path);
    return true;
  }

  std::mutex mutex_;
  Hive hive_;
  std::string loadedPath_;
  FileStamp loadedStamp_;
};

std::optional<std::string> keyPath(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return std::string("HKEY_CLASSES_ROOT");
  if (key == HKEY_CURRENT_USER) return std::string("HKEY_CURRENT_USER");
  auto object = HandleTable::instance().find<RegistryKeyObject>(key);
  if (!object) return std::nullopt;
  return object->path;
}

bool isRoot(const std::string& path) { return path.find('\\') == std::string::npos; }

LONG openHandle(const std::string& path, HKEY* result) {
  *result = HandleTable::instance().add(std::make_shared<RegistryKeyObject>(path));
  return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// The key's values, or null when the key was deleted after it was opened.
RegistryKey* liveKey(Hive& hive, const std::string& path) {
  if (isRoot(path)) {
    hive.createKey(path);
  }
  return hive.key(path);
}

}  // namespace
}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

LONG WINAPI RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, DWORD, void*,
                            HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  const auto parent = keyPath(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  const std::string path = joinKeyPath(*parent, subKey ? subKey : "");
  bool created = false;
  const LONG status = Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    if (!isRoot(*parent) && !hive.hasKey(*parent)) return ERROR_KEY_DELETED;
    created = hive.createKey(path);
    changed = created;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return openHandle(path, result);
}

LONG WINAPI RegOpenKeyExA(HKEY key, const char* subKey, DWORD, DWORD, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = 0;
  const auto parent = keyPath(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  const std::string path = joinKeyPath(*parent, subKey ? subKey : "");
  const LONG status = Registry::instance().read([&](Hive& hive) -> LONG {
    return isRoot(path) || hive.hasKey(path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (status != ERROR_SUCCESS) return status;
  return openHandle(path, result);
}

LONG WINAPI RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                             DWORD* dataSize) {
  const auto path = keyPath(key);
  if (!path) return ERROR_INVALID_HANDLE;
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
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  return Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    RegistryKey* found = liveKey(hive, *path);
    if (!found) return ERROR_KEY_DELETED;
    RegistryValue value;
    value.name = valueName ? valueName : "";
    value.type = type;
    if (dataSize) value.data.assign(data, data + dataSize);
    // A string stored without its NUL reads back with one, as Win32 adds it.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) &&
        (value.data.empty() || value.data.back() != 0))
      value.data.push_back(0);
    found->values[value.name] = std::move(value);
    changed = true;
    return ERROR_SUCCESS;
  });
}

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

LONG WINAPI RegDeleteValueA(HKEY key, const char* valueName) {
  const auto path = keyPath(key);
  if (!path) return ERROR_INVALID_HANDLE;
  return Registry::instance().write([&](Hive& hive, bool& changed) -> LONG {
    RegistryKey* found = liveKey(hive, *path);
    if (!found) return ERROR_KEY_DELETED;
    changed = found->values.erase(valueName ? valueName : "") != 0;
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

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
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  return HandleTable::instance().remove(key, HandleKind::RegistryKey) ? ERROR_SUCCESS
                                                                      : ERROR_INVALID_HANDLE;
}

}  // extern "C"
