// The plug-in's C boundary: every call is caught here and mapped to the
// contract's result codes, with a failure's reason left as the thread's last
// error.
#include "dbf_document.h"
#include "quorlin/filters/last_error.h"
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
  return answerCall([&]() -> Status { return request ? dbf::describeDocument(*request) : ok(); });
}

// The page index is the low 16 bits of the argument.
QUORLIN_EXPORT int32_t WINAPI GetDocPage(FileRequest* request, int32_t page) {
  return answerCall([&]() -> Expected<Warning> {
    if (!request) return fail(ErrorKind::Malformed, "no request record");
    return dbf::makeDocumentPage(*request, static_cast<uint16_t>(page));
  });
}

}  // extern "C"

QUORLIN_ORDINAL_TABLE({1, "InitFilter"}, {2, "GetDocInfo"}, {3, "GetDocPage"});
