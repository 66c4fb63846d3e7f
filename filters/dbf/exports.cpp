// The plug-in's C boundary: every call is caught here and mapped to the
// contract's result codes.
#include "dbf_document.h"
#include "quorlin/platform/module_exports.h"

using namespace quorlin;

extern "C" {

QUORLIN_EXPORT void WINAPI InitFilter(FilterDescriptor* descriptor) {
  if (!descriptor) return;
  try {
    dbf::describeFilter(*descriptor);
  } catch (...) {
  }
}

// A null record is answered with 1, as the engine expects of this plug-in.
QUORLIN_EXPORT int32_t WINAPI GetDocInfo(FileRequest* request) {
  if (!request) return 1;
  try {
    return dbf::describeDocument(*request).ok() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The page index is the low 16 bits of the argument.
QUORLIN_EXPORT int32_t WINAPI GetDocPage(FileRequest* request, int32_t page) {
  if (!request) return 0;
  try {
    return dbf::makeDocumentPage(*request, static_cast<uint16_t>(page)).ok() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

QUORLIN_ORDINAL_TABLE({1, "InitFilter"}, {2, "GetDocInfo"}, {3, "GetDocPage"});
