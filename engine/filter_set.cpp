/*
 * Finds the filter plug-ins of a folder, loads each, reads its descriptor, and keeps those
 * exporting the three required entry points. load fills filters_ and descriptors_ in step, so one
 * index names the same plug-in in both, and then applies the stored priority and exclusion of each
 * module. saveSettings writes those two values back under a key named after each module.
 * searchOrder puts the preferred filter first, then the other filters not excluded: those whose
 * extension matches the file ahead of the rest, and higher priority first within each group.
 */
#include "filter_set.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>

#include "quorlin/platform/registry.h"

namespace quorlin::engine {
namespace {

constexpr char PRIORITY_VALUE[] = "Priority";
constexpr char EXCLUDED_VALUE[] = "Excluded";

// Plug-ins are regular files whose names start with CVF32 and end in .so. The sort fixes the load
// order, and so every filter index, across runs; a folder that cannot be opened gives no files
// rather than an exception.
std::vector<std::filesystem::path> pluginFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && name.rfind("CVF32", 0) == 0 && name.size() > 3 &&
        name.compare(name.size() - 3, 3, ".so") == 0)
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Takes the text after the last dot, upper-cased, unless that dot lies in a folder name:
// "plan.tg4" gives "TG4", while "a.b/plan" gives an empty string.
std::string extensionOf(const char* fileName) {
  const std::string name = fileName;
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return upper(name.substr(dot + 1));
}

template <class Proc>
Proc exportAt(const UniqueModule& module, WORD ordinal) {
  return reinterpret_cast<Proc>(GetProcAddress(module.get(), MAKEINTRESOURCEA(ordinal)));
}

// Only a REG_DWORD of exactly four bytes counts; anything else leaves the descriptor's own value.
std::optional<int32_t> readDword(HKEY key, const char* name) {
  DWORD type = 0;
  int32_t value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

}  // namespace

FilterSet FilterSet::load(const std::string& folder, HKEY settings) {
  FilterSet set;
  for (const auto& path : pluginFiles(folder)) {
    LoadedFilter filter;
    filter.module = UniqueModule(LoadLibraryA(path.c_str()));
    if (!filter.module) continue;
    // Ordinals 1 to 3 are required; 11 and 12 are optional and may stay null.
    auto init = exportAt<InitFilterProc>(filter.module, 1);
    filter.info = exportAt<GetFileInfoProc>(filter.module, 2);
    filter.page = exportAt<GetFileProc>(filter.module, 3);
    if (!init || !filter.info || !filter.page) continue;
    filter.queryCompression = exportAt<QueryCompressionProc>(filter.module, 11);
    filter.save = exportAt<SaveDataProc>(filter.module, 12);
    filter.moduleName = path.stem().string();

    FilterDescriptor descriptor;
    // Zeroed first, so any field init leaves unset reads as zero.
    std::memset(&descriptor, 0, sizeof descriptor);
    // Document plug-ins declare no further arguments; on this platform the
    // caller cleans the stack, so passing two unread zeros is harmless.
    init(&descriptor, 0, 0);
    char modulePath[sizeof descriptor.modulePath];
    // GetModuleFileNameA returns the full buffer size when it truncates, so the path is copied
    // only when it fits.
    if (GetModuleFileNameA(filter.module.get(), modulePath, sizeof modulePath) < sizeof modulePath)
      copyText(descriptor.modulePath, modulePath);
    set.filters_.push_back(std::move(filter));
    set.descriptors_.push_back(descriptor);
  }
  // Settings are applied once every plug-in is loaded, matched by module name, the file name
  // without its extension.
  set.loadSettings(settings);
  return set;
}

void FilterSet::loadSettings(HKEY settings) {
  if (!settings) return;
  for (size_t i = 0; i < filters_.size(); ++i) {
    HKEY key = 0;
    if (RegOpenKeyExA(settings, filters_[i].moduleName.c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      continue;
    if (auto priority = readDword(key, PRIORITY_VALUE)) descriptors_[i].priority = *priority;
    if (auto excluded = readDword(key, EXCLUDED_VALUE)) descriptors_[i].excluded = *excluded;
    RegCloseKey(key);
  }
}

void FilterSet::saveSettings(HKEY settings) const {
  if (!settings) return;
  for (size_t i = 0; i < filters_.size(); ++i) {
    HKEY key = 0;
    if (RegCreateKeyExA(settings, filters_[i].moduleName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      continue;
    // Each value is written as a four-byte DWORD; a failed write is ignored.
    RegSetValueExA(key, PRIORITY_VALUE, 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&descriptors_[i].priority), 4);
    RegSetValueExA(key, EXCLUDED_VALUE, 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&descriptors_[i].excluded), 4);
    RegCloseKey(key);
  }
}

bool FilterSet::matchesExtension(size_t i, const char* fileName) const {
  const std::string extension = extensionOf(fileName);
  const FilterDescriptor& d = descriptors_[i];
  // The extension field is bounded by its size, so it needs no terminator; a file without an
  // extension matches no filter.
  return !extension.empty() &&
         upper(std::string(d.extension, strnlen(d.extension, sizeof d.extension))) == extension;
}

std::vector<size_t> FilterSet::searchOrder(int preferred, const char* fileName) const {
  std::vector<size_t> others;
  for (size_t i = 0; i < filters_.size(); ++i)
    if (static_cast<int>(i) != preferred && descriptors_[i].excluded == 0) others.push_back(i);
  auto matches = [&](size_t i) { return matchesExtension(i, fileName); };
  // Stable, so ties keep load order: for plan.tg4, filters 0 (TG4, priority 1), 1 (other, priority
  // 5) and 2 (TG4, priority 3) give 2, 0, 1.
  std::stable_sort(others.begin(), others.end(), [&](size_t a, size_t b) {
    if (matches(a) != matches(b)) return matches(a);
    return descriptors_[a].priority > descriptors_[b].priority;
  });
  std::vector<size_t> order;
  order.reserve(others.size() + 1);
  // An out-of-range preferred index such as -1 adds nothing, and a valid one is never repeated
  // because it was left out of others.
  if (preferred >= 0 && static_cast<size_t>(preferred) < filters_.size())
    order.push_back(static_cast<size_t>(preferred));
  for (size_t i : others) order.push_back(i);
  return order;
}

int FilterSet::writerIndex() const {
  for (size_t i = 0; i < filters_.size(); ++i)
    if (descriptors_[i].writerCode == DIB_WRITER_CODE && filters_[i].save) return static_cast<int>(i);
  return -1;
}

}  // namespace quorlin::engine
