// The plug-in's C boundary: the three exports the engine calls by ordinal.
// Nothing thrown crosses it; every failure is the contract's 0.
#include <cstring>
#include <string>

#include "intergraph_reader.h"
#include "quorlin/platform/module_exports.h"

using namespace quorlin;

namespace {

// The file name field need not hold a NUL; never read past it.
std::string fileNameOf(const FileRequest& request) {
  return std::string(request.fileName, strnlen(request.fileName, sizeof request.fileName));
}

}  // namespace

extern "C" {

QUORLIN_EXPORT void WINAPI InitFilter(FilterDescriptor* descriptor, int32_t, int32_t) {
  if (!descriptor) return;
  copyText(descriptor->designer, "Corvalen");
  copyText(descriptor->name, "Intergraph TG4 Filter");
  descriptor->version = 0x0110;
  copyText(descriptor->extension, "TG4");
  copyText(descriptor->fileTypeText, "(*.TG4) Intergraph Tiled G4");
  descriptor->kind = KIND_MONO_RASTER;
  descriptor->hasSetup = 0;
}

QUORLIN_EXPORT int32_t WINAPI GetFileInfo(FileRequest* request) {
  if (!request) return 0;
  try {
    auto reader = IntergraphReader::open(fileNameOf(*request).c_str());
    if (!reader) return 0;
    reader->describe(*request);
    return 1;
  } catch (...) {
    return 0;
  }
}

QUORLIN_EXPORT int32_t WINAPI GetFile(FileRequest* request, int32_t) {
  if (!request) return 0;
  try {
    auto reader = IntergraphReader::open(fileNameOf(*request).c_str());
    if (!reader) return 0;
    auto picture = reader->readPicture(*request);
    if (!picture) return 0;
    return handOverSinglePage(*request, std::move(*picture)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

QUORLIN_ORDINAL_TABLE({1, "InitFilter"}, {2, "GetFileInfo"}, {3, "GetFile"});
