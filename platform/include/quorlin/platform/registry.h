// The registry with Win32 names, kept in one REGEDIT4 text hive per user:
// $QUORLIN_REGISTRY, else $XDG_CONFIG_HOME/quorlin/registry.reg, else
// ~/.config/quorlin/registry.reg. Every change is written atomically.
#pragma once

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
QUORLIN_EXPORT LONG WINAPI RegDeleteKeyA(HKEY key, const char* subKey);
QUORLIN_EXPORT LONG WINAPI RegDeleteValueA(HKEY key, const char* valueName);
QUORLIN_EXPORT LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize,
                                         DWORD* reserved, char* keyClass, DWORD* classSize,
                                         void* lastWriteTime);
QUORLIN_EXPORT LONG WINAPI RegCloseKey(HKEY key);

}  // extern "C"
