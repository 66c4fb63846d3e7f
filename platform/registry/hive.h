// The registry hive: keys with values, loaded from and saved to a REGEDIT4
// text file. Key and value names compare without regard to case, as in Win32.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorlin/platform/win_types.h"

namespace quorlin::platform {

struct QUORLIN_EXPORT CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct RegistryValue {
  std::string name;  // as first written; empty is the key's default value
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct RegistryKey {
  std::string path;  // full path from the root, as first written
  std::map<std::string, RegistryValue, CaseInsensitiveLess> values;
};

// Exported only so that the runtime's own tests can reach it.
class QUORLIN_EXPORT Hive {
 public:
  // Parses REGEDIT4 text; lines it cannot read are skipped, and the first
  // of them is kept as the hive's damage.
  static Hive parse(const std::string& text);
  std::string serialise() const;
  // Where and why the text did not read back whole; empty when it did. A
  // damaged hive is not written again, which would drop what it could not read.
  const std::string& damage() const { return damage_; }

  bool hasKey(const std::string& path) const;
  RegistryKey* key(const std::string& path);
  // Creates the key and every missing parent; true when it was new.
  bool createKey(const std::string& path);
  // Removes a key with every key below it; false when it is missing.
  bool deleteTree(const std::string& path);
  // Removes a key that has no subkeys; false when it has some or is missing.
  enum class DeleteResult { Deleted, Missing, HasSubkeys };
  DeleteResult deleteKey(const std::string& path);
  std::vector<std::string> subkeyNames(const std::string& path) const;

 private:
  void noteDamage(size_t line, const std::string& what);

  std::map<std::string, RegistryKey, CaseInsensitiveLess> keys_;
  std::string damage_;
};

// Joins a parent path and a relative subkey path, dropping empty components.
QUORLIN_EXPORT std::string joinKeyPath(const std::string& parent, const std::string& subKey);

}  // namespace quorlin::platform
