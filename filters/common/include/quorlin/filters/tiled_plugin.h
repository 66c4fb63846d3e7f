// The C boundary both tiled Group 4 plug-ins share: their three exports differ
// only in the reader class and the descriptor texts. Nothing thrown crosses
// it; every failure is the contract's 0.
#pragma once

#include <cstring>
#include <string>

#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/tile_joiner.h"

namespace quorlin {

struct TiledFilterIdentity {
  const char* name;
  uint16_t version;
  const char* fileTypeText;
};

inline void describeTiledFilter(FilterDescriptor* descriptor, const TiledFilterIdentity& identity) {
  if (!descriptor) return;
  copyText(descriptor->designer, "Corvalen");
  copyText(descriptor->name, identity.name);
  descriptor->version = identity.version;
  copyText(descriptor->extension, "TG4");
  copyText(descriptor->fileTypeText, identity.fileTypeText);
  descriptor->kind = KIND_MONO_RASTER;
  descriptor->hasSetup = 0;
}

// The file name field need not hold a NUL; never read past it.
inline std::string requestedFileName(const FileRequest& request) {
  return std::string(request.fileName, strnlen(request.fileName, sizeof request.fileName));
}

template <class Reader>
int32_t tiledFileInfo(FileRequest* request) noexcept {
  if (!request) return 0;
  try {
    auto reader = Reader::open(requestedFileName(*request).c_str());
    if (!reader) return 0;
    reader->describe(*request);
    return 1;
  } catch (...) {
    return 0;
  }
}

template <class Reader>
int32_t tiledGetFile(FileRequest* request) noexcept {
  if (!request) return 0;
  try {
    auto reader = Reader::open(requestedFileName(*request).c_str());
    if (!reader) return 0;
    auto picture = reader->readPicture(*request);
    if (!picture) return 0;
    return handOverSinglePage(*request, std::move(*picture)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace quorlin
