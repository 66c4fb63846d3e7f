// The C boundary both tiled Group 4 plug-ins share: their three exports differ
// only in the reader class and the descriptor texts. Nothing thrown crosses
// it; every failure is the contract's 0, with the reason as the thread's last
// error, and a damaged tile read as far as it goes leaves a warning there.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quorlin/filters/last_error.h"
#include "quorlin/filters/load_feedback.h"
#include "quorlin/filters/page_table.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/tiled_assembly.h"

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

// The number of decoding threads QUORLIN_TILE_THREADS asks for (at least 1),
// or 0 for one a core when it is unset or not a number.
inline unsigned tileThreadsFromEnvironment() {
  const char* wanted = std::getenv("QUORLIN_TILE_THREADS");
  if (!wanted) return 0;
  const long count = std::strtol(wanted, nullptr, 10);
  return count >= 1 ? static_cast<unsigned>(std::min<long>(count, MOST_DECODING_THREADS)) : 0;
}

inline Error noRequest() { return fail(ErrorKind::Malformed, "no request record"); }

template <class Reader>
int32_t tiledFileInfo(FileRequest* request) noexcept {
  return answerCall([&]() -> Status {
    if (!request) return noRequest();
    auto reader = Reader::open(requestedFileName(*request).c_str());
    if (!reader) return reader.error();
    reader->describe(*request);
    return ok();
  });
}

// The picture handed over as the request's single page, its entry sized as
// the request says.
template <class Reader>
int32_t tiledGetFile(FileRequest* request) noexcept {
  const unsigned threads = tileThreadsFromEnvironment();
  return answerCall([&]() -> Expected<Warning> {
    if (!request) return noRequest();
    auto reader = Reader::open(requestedFileName(*request).c_str());
    if (!reader) return reader.error();
    LoadFeedback feedback = LoadFeedback::of(*request);
    auto picture = reader->readPicture(feedback, threads);
    if (!picture) return picture.error();
    PageEntry entry{};
    entry.width = request->width;
    entry.height = request->height;
    entry.image = picture->get();
    auto table = makeSinglePageTable(entry);
    if (!table) return table.error();
    picture->release();
    request->pageCount = 1;
    request->pageTable = table->release();
    return feedback.warning();
  });
}

}  // namespace quorlin
