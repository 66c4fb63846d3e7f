// A raster plug-in for tests. It "reads" any file whose name ends in ".tst":
// a bilevel picture of `height` lines, where line y has one black run from y
// to 2y + 1, clipped to the width. The size comes from the file name,
// "WIDTHxHEIGHT.tst", so that tests can ask for any picture. Built twice: the
// second variant (TEST_FILTER_B) also reads the names the first refuses,
// those containing "onlyB", so tests can see a refused file reach the next.
// When QUORLIN_TEST_PLUGIN_LOG names a file, each call appends its entry
// point's name to it, so that a test can tell which calls a host made.
// A name containing "hang" never finishes loading, and one containing "crash"
// ends its process, so that tests can see a host live through both.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "quorlin/filters/load_feedback.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/module_exports.h"

using namespace quorlin;

namespace {

bool sizeFromName(const char* path, int32_t& width, int32_t& height) {
  const std::string name = path;
  const size_t slash = name.find_last_of('/');
  const std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.size() < 4 || base.compare(base.size() - 4, 4, ".tst") != 0) return false;
#ifndef TEST_FILTER_B
  if (base.find("onlyB") != std::string::npos) return false;
#endif
  return std::sscanf(base.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0 &&
         width <= RUN_IMAGE_MAX_WIDTH;
}

void logCall(const char* entryPoint) {
  const char* log = std::getenv("QUORLIN_TEST_PLUGIN_LOG");
  if (!log || !*log) return;
  if (std::FILE* file = std::fopen(log, "a")) {
    std::fprintf(file, "%s\n", entryPoint);
    std::fclose(file);
  }
}

HGLOBAL makePicture(const FileRequest& request, const LoadFeedback& feedback) {
  RunImageWriter writer(request.width, request.height, block_rules::joining, true);
  for (int32_t y = 0; y < request.height && writer.ok(); ++y) {
    const int32_t start = std::min(y, request.width);
    const int32_t end = std::min(2 * y + 1, request.width);
    const RunPair run{static_cast<int16_t>(end), static_cast<int16_t>(start)};
    writer.appendLine(start < end ? std::span<const RunPair>(&run, 1) : std::span<const RunPair>(),
                      start < end ? 1 : 0);
    if (y % 64 == 63 && !feedback.report(100 * y / request.height)) return 0;
  }
  return writer.finish();
}

}  // namespace

extern "C" {

QUORLIN_EXPORT void WINAPI InitFilter(FilterDescriptor* descriptor, int32_t, int32_t) {
  copyText(descriptor->designer, "Corvalen");
#ifdef TEST_FILTER_B
  copyText(descriptor->name, "Test Filter B");
#else
  copyText(descriptor->name, "Test Filter");
#endif
  descriptor->version = 0x0100;
  copyText(descriptor->extension, "TST");
  copyText(descriptor->fileTypeText, "(*.TST) Test pictures");
  descriptor->kind = KIND_MONO_RASTER;
  descriptor->hasSetup = 0;
}

QUORLIN_EXPORT int32_t WINAPI GetFileInfo(FileRequest* request) {
  logCall("GetFileInfo");
  int32_t width = 0;
  int32_t height = 0;
  if (!request || !sizeFromName(request->fileName, width, height)) return 0;
  request->kind = KIND_MONO_RASTER;
  copyText(request->formatText, "Test Raster");
  copyText(request->compressionText, "None");
  request->width = width;
  request->height = height;
  request->colors = 2;
  request->fileSize = 0;
  return 1;
}

QUORLIN_EXPORT int32_t WINAPI GetFile(FileRequest* request, int32_t) {
  logCall("GetFile");
  if (std::strstr(request->fileName, "hang"))
    for (;;) ::pause();
  if (std::strstr(request->fileName, "crash")) std::abort();
  UniqueGlobal table = allocateGlobal(sizeof(PageEntry), true);
  if (!table) return 0;
  const LoadFeedback feedback = LoadFeedback::of(*request);
  const HGLOBAL picture = makePicture(*request, feedback);
  if (!picture) return 0;
  {
    GlobalLockGuard lock(table.get());
    auto* entry = reinterpret_cast<PageEntry*>(lock.data());
    entry->width = request->width;
    entry->height = request->height;
    entry->image = picture;
  }
  if (!feedback.report(100)) {
    freeRunImage(picture);
    return 0;
  }
  request->pageCount = 1;
  request->pageTable = table.release();
  return 1;
}

}  // extern "C"

QUORLIN_ORDINAL_TABLE({1, "InitFilter"}, {2, "GetFileInfo"}, {3, "GetFile"});
