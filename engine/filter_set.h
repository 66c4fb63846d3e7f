// The filter plug-ins the engine has loaded: their modules, their exports and
// the descriptor array the control's Filters dialog reads and edits.
#pragma once

#include <string>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::engine {

struct LoadedFilter {
  UniqueModule module;
  std::string moduleName;  // file name without ".so", e.g. "CVF32BMP"
  GetFileInfoProc info = nullptr;    // GetFileInfo or GetDocInfo
  GetFileProc page = nullptr;        // GetFile or GetDocPage
  SaveDataProc save = nullptr;       // writers only
  QueryCompressionProc queryCompression = nullptr;
};

class FilterSet {
 public:
  // Loads every CVF32*.so of `folder`, in name order; a module that fails to
  // load or lacks the three contract exports is skipped.
  static FilterSet load(const std::string& folder, HKEY settings);

  size_t size() const { return filters_.size(); }
  FilterDescriptor* descriptors() { return descriptors_.data(); }
  const FilterDescriptor& descriptor(size_t i) const { return descriptors_[i]; }
  const LoadedFilter& filter(size_t i) const { return filters_[i]; }
  bool isDocumentFilter(size_t i) const { return descriptors_[i].kind == KIND_DOCUMENT; }

  // The order in which filters are asked about `fileName`: `preferred` first
  // (when valid), then every filter not excluded, those whose extension
  // matches the file's first, each group by descending priority.
  std::vector<size_t> searchOrder(int preferred, const char* fileName) const;
  // Whether filter `i`'s extension is the one of `fileName`.
  bool matchesExtension(size_t i, const char* fileName) const;

  // The writer plug-in (DIB_WRITER_CODE), or -1.
  int writerIndex() const;

  // Writes each filter's priority and exclusion under `settings`.
  void saveSettings(HKEY settings) const;

 private:
  void loadSettings(HKEY settings);

  std::vector<LoadedFilter> filters_;
  std::vector<FilterDescriptor> descriptors_;  // 824 bytes apart, as the contract wants
};

}  // namespace quorlin::engine
