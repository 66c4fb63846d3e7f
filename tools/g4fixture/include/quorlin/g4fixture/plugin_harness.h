// Drives a raster plug-in the way the engine does, through its ordinals, and
// turns the run image it hands over back into a picture for comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "quorlin/filters/expected.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/g4fixture/bilevel.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::g4fixture {

class RasterPlugin {
 public:
  // Loads build/lib/<name>.so from `moduleDir`; throws when an export is missing.
  RasterPlugin(const std::string& moduleDir, const std::string& name);

  void initFilter(FilterDescriptor& descriptor) const { init_(&descriptor, 0, 0); }
  int32_t getFileInfo(FileRequest& request) const { return info_(&request); }
  int32_t getFile(FileRequest& request) const { return file_(&request, 0); }

 private:
  UniqueModule module_;
  InitFilterProc init_ = nullptr;
  GetFileInfoProc info_ = nullptr;
  GetFileProc file_ = nullptr;
};

// A request for `path`, with `progress` (or none) as its callback.
FileRequest requestFor(const std::string& path, DWORD progress = 0);

struct DecodedPage {
  int32_t entryWidth = 0;   // the PageEntry's width and height
  int32_t entryHeight = 0;
  int32_t imageWidth = 0;   // the run image header's width and height
  int32_t imageHeight = 0;
  int32_t blockCount = 0;
  // Every stored record, `columns` pixels wide; runs past `columns` fail.
  Bilevel records;
};

// Reads the page table of a successful GetFile, checking the run image
// (runs ascending and within `columns`, records within their blocks), then
// frees the page table and everything it names.
Expected<DecodedPage> takePage(FileRequest& request, int32_t columns);

// Info and page calls on one file; the decoded page, or why it failed.
Expected<DecodedPage> decodeFile(const RasterPlugin& plugin, const std::string& path,
                                 int32_t columns);

}  // namespace quorlin::g4fixture
