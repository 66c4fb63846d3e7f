// Feeds arbitrary bytes as a table file to the table check and to the making
// of every page, then to a page past the end. Every block made is freed, so
// a block left behind stops the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbf_document.h"
#include "quorlin/platform/unique_handles.h"

using namespace quorlin;

namespace {

std::string writeInput(const uint8_t* data, size_t size) {
  const std::string path = "/tmp/dbf-fuzz-" + std::to_string(::getpid()) + ".dbf";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return {};
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  return path;
}

void freeDocument(FileRequest& request) {
  if (request.pageTable != 0) {
    GlobalLockGuard lock(request.pageTable);
    const auto* entries = reinterpret_cast<const PageEntry*>(lock.data());
    for (int32_t i = 0; i < request.pageCount; ++i) GlobalFree(entries[i].image);
  }
  GlobalFree(request.pageTable);
  GlobalFree(request.docState);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeInput(data, size);
  if (path.empty()) return 0;
  const size_t blocksBefore = QuorlinLiveGlobalBlocks();
  FileRequest request{};
  copyText(request.fileName, path.c_str());
  const Status described = dbf::describeDocument(request);
  if (!described && described.error().message.empty()) __builtin_trap();
  const auto first = described ? dbf::makeDocumentPage(request, 0) : Expected<Warning>(described.error());
  if (!first && first.error().message.empty()) __builtin_trap();
  if (described && first) {
    for (int32_t page = 1; page < request.pageCount; ++page)
      (void)dbf::makeDocumentPage(request, static_cast<uint16_t>(page));
    const bool indexable = request.pageCount < 65536;
    if (indexable && dbf::makeDocumentPage(request, static_cast<uint16_t>(request.pageCount)).ok())
      __builtin_trap();
    freeDocument(request);
  }
  std::remove(path.c_str());
  // Blocks live in the runtime's handle table, out of the leak checker's sight.
  if (QuorlinLiveGlobalBlocks() != blocksBefore) __builtin_trap();
  return 0;
}
