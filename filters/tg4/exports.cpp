// The plug-in's C boundary: the three exports the engine calls by ordinal.
#include "edmics_reader.h"
#include "quorlin/filters/tiled_plugin.h"
#include "quorlin/platform/module_exports.h"

using namespace quorlin;

extern "C" {

QUORLIN_EXPORT void WINAPI InitFilter(FilterDescriptor* descriptor, int32_t, int32_t) {
  describeTiledFilter(descriptor, {"TG4 Filter", 0x0130, "(*.TG4) Tiled G4"});
}

QUORLIN_EXPORT int32_t WINAPI GetFileInfo(FileRequest* request) {
  return tiledFileInfo<EdmicsReader>(request);
}

QUORLIN_EXPORT int32_t WINAPI GetFile(FileRequest* request, int32_t) {
  return tiledGetFile<EdmicsReader>(request);
}

}  // extern "C"

QUORLIN_ORDINAL_TABLE({1, "InitFilter"}, {2, "GetFileInfo"}, {3, "GetFile"});
