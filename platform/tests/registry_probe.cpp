// Second-process access to the registry hive, for the cross-process tests:
//   registry_probe get 'Software\Key' Name     prints the string value
//   registry_probe set 'Software\Key' Name Text
#include <cstdio>
#include <cstring>
#include <string>

#include "quorlin/platform/registry.h"

// Exit status 0 means success, 1 a registry failure and 2 bad arguments; only get prints, with no
// newline, so the parent compares the output as it is.
int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string verb = argv[1];
  HKEY key = 0;
  if (verb == "get") {
    if (RegOpenKeyExA(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
    char text[512] = {};
    // One byte is held back and the buffer is zeroed, so a value stored without a NUL still prints
    // terminated.
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LONG status =
        RegQueryValueExA(key, argv[3], nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return 1;
    std::printf("%s", text);
    return 0;
  }
  if (verb == "set" && argc == 5) {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return 1;
    const LONG status = RegSetValueExA(key, argv[3], 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(argv[4]),
                                       static_cast<DWORD>(std::strlen(argv[4]) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : 1;
  }
  return 2;
}
