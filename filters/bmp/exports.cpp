// The plug-in's C boundary: the engine's calls mapped onto the reader and the
// writer. Nothing may escape as an exception; every failure is a result code,
// with a reader's reason left as the thread's last error.
#include "quorlin/bmp/bmp_reader.h"
#include "quorlin/bmp/bmp_writer.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/filters/load_feedback.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/module_exports.h"

using namespace quorlin;

namespace {

constexpr uint16_t FILTER_VERSION = 0x0150;  // 1.5

}  // namespace

extern "C" {

// The two integer arguments are unused, and a null descriptor is left alone.
QUORLIN_EXPORT void WINAPI InitFilter(FilterDescriptor* descriptor, int32_t, int32_t) {
  if (!descriptor) return;
  copyText(descriptor->designer, "Corvalen");
  copyText(descriptor->name, "BMP Filter");
  descriptor->version = FILTER_VERSION;
  copyText(descriptor->extension, "BMP");
  copyText(descriptor->fileTypeText, "(*.BMP) Windows Bitmap");
  descriptor->kind = KIND_COLOR_RASTER;
  descriptor->hasSetup = 0;
  descriptor->writerCode = DIB_WRITER_CODE;
}

QUORLIN_EXPORT int32_t WINAPI GetFileInfo(FileRequest* request) {
  return answerCall([&]() -> Expected<Warning> {
    if (!request) return fail(ErrorKind::Malformed, "no request record");
    return bmp::describeBmp(*request);
  });
}

// The page fields are cleared before loading, so that only a load that succeeds leaves a page
// table in the request.
QUORLIN_EXPORT int32_t WINAPI GetFile(FileRequest* request, int32_t) {
  // A null request still goes through answerCall, so its failure is reported like every other one.
  if (!request) return answerCall([] { return Status(fail(ErrorKind::Malformed, "no request record")); });
  request->pageCount = 0;
  request->pageTable = 0;
  return answerCall([&]() -> Expected<Warning> {
    LoadFeedback feedback = LoadFeedback::of(*request);
    auto table = bmp::loadBmpPage(*request, feedback);
    if (!table) return table.error();
    request->pageCount = 1;
    // The page table is stored only on success; a failed load leaves the cleared fields.
    request->pageTable = *table;
    return feedback.warning();
  });
}

QUORLIN_EXPORT int32_t WINAPI QueryCompression(int32_t* answer, HGLOBAL picture, int32_t question) {
  try {
    return bmp::queryCompression(answer, picture, question);
  } catch (...) {
    // An exception gives 0, the same answer as an unsupported question.
    return 0;
  }
}

// A failure's code comes with its reason as the last error.
QUORLIN_EXPORT int32_t WINAPI SaveData(const char* path, SaveRequest* request) {
  // A null request gives SAVE_WRITTEN and leaves the last error as it was.
  if (!request) return SAVE_WRITTEN;
  // The result starts as a write failure, so an exception thrown inside saveDib is reported as
  // one.
  int32_t result = SAVE_WRITE_FAILED;
  try {
    result = bmp::saveDib(path, *request);
  } catch (...) {
  }
  // A success clears any earlier reason, so the last error always matches the code returned.
  if (result == SAVE_WRITTEN) clearLastError();
  else
    QuorlinSetLastErrorText(errorCodeOf(ErrorKind::InputOutput), result == SAVE_CANNOT_CREATE
                                                                     ? "the file cannot be created"
                                                                     : "the file could not be written to its end");
  return result;
}

}  // extern "C"

// Binds each of the five exports to a fixed ordinal number as well as its name.
QUORLIN_ORDINAL_TABLE({1, "InitFilter"}, {2, "GetFileInfo"}, {3, "GetFile"}, {11, "QueryCompression"},
                      {12, "SaveData"});
