// The registry with Win32 names, kept in one REGEDIT4 text hive per user:
// $QUORLIN_REGISTRY, else $XDG_CONFIG_HOME/quorlin/registry.reg, else
// ~/.config/quorlin/registry.reg. Every change is written atomically, under
// the hive's lock. A hive that does not read back whole (damaged text, an
// unreadable file) is still read as far as it goes but is never written
// (ERROR_BADDB); a read-only hive file or folder refuses changes
// (ERROR_ACCESS_DENIED). Either way the file stays as it was.
#pragma once

#include <optional>
#include <string>

#include "quorlin/platform/win_types.h"

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

extern "C" {

// All return ERROR_SUCCESS or a Win32 error code.
QUORLIN_EXPORT LONG WINAPI RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved,
                                           char* keyClass, DWORD options, DWORD access,
                                           void* security, HKEY* result, DWORD* disposition);
QUORLIN_EXPORT LONG WINAPI RegOpenKeyExA(HKEY key, const char* subKey, DWORD options,
                                         DWORD access, HKEY* result);
QUORLIN_EXPORT LONG WINAPI RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved,
                                            DWORD* type, BYTE* data, DWORD* dataSize);
QUORLIN_EXPORT LONG WINAPI RegSetValueExA(HKEY key, const char* valueName, DWORD reserved,
                                          DWORD type, const BYTE* data, DWORD dataSize);
// Sets a value of `subKey` (null or empty: of `key`), creating the subkey
// and its parents when missing, in one change of the hive.
QUORLIN_EXPORT LONG WINAPI RegSetKeyValueA(HKEY key, const char* subKey, const char* valueName,
                                           DWORD type, const void* data, DWORD dataSize);
QUORLIN_EXPORT LONG WINAPI RegDeleteKeyA(HKEY key, const char* subKey);
// Removes `subKey` with every key and value below it; a null or empty
// `subKey` empties `key` itself (not a root) of its values and subkeys.
QUORLIN_EXPORT LONG WINAPI RegDeleteTreeA(HKEY key, const char* subKey);
QUORLIN_EXPORT LONG WINAPI RegDeleteValueA(HKEY key, const char* valueName);
QUORLIN_EXPORT LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize,
                                         DWORD* reserved, char* keyClass, DWORD* classSize,
                                         void* lastWriteTime);
QUORLIN_EXPORT LONG WINAPI RegCloseKey(HKEY key);

}  // extern "C"

namespace quorlin::platform {

// The string value `name` (null: the default value) of key\subKey, without
// its NUL; nothing when the key or value is missing or not a string.
QUORLIN_EXPORT std::optional<std::string> registryText(HKEY key, const std::string& subKey,
                                                       const char* name = nullptr);

// The hive file the registry calls use now.
QUORLIN_EXPORT std::string registryHivePath();

// Whether the hive can be read whole and, with `forWriting`, changed:
// ERROR_SUCCESS, or the code the registry calls would give with the reason
// in words ("line 12: cannot be read: ...", "the file ... is read-only").
struct HiveCheck {
  LONG status = ERROR_SUCCESS;
  std::string path;
  std::string reason;
};
QUORLIN_EXPORT HiveCheck checkRegistryHive(bool forWriting);

// Holds the hive's lock across many registry calls, so that a registration
// lands whole: other threads and processes wait to change the hive until it
// is let go; the holding thread's own calls go on. Nests.
class QUORLIN_EXPORT HiveLock {
 public:
  HiveLock();
  ~HiveLock();
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
};

}  // namespace quorlin::platform
