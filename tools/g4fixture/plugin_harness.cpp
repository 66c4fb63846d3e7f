/*
 * Loads a raster plug-in module, runs one file through it and turns the single page it returns
 * into a Bilevel picture. The RasterPlugin constructor looks up three exports by ordinal.
 * decodeFile builds a FileRequest and calls getFileInfo, then getFile; each must return 1. It then
 * passes the filled request to takePage. takePage takes over the page table the plug-in left in
 * the request, reads its one PageEntry and hands the entry's run image to readRecords, which
 * checks every line's runs before painting any of them.
 */
#include "quorlin/g4fixture/plugin_harness.h"

#include <stdexcept>
#include <vector>

#include "quorlin/filters/last_error.h"
#include "quorlin/filters/run_image.h"

namespace quorlin::g4fixture {

// Throws when the module will not load or when any of ordinals 1, 2 and 3 is missing, so a
// constructed plugin always has all three procedures.
RasterPlugin::RasterPlugin(const std::string& moduleDir, const std::string& name)
    : module_(LoadLibraryA((moduleDir + "/" + name + ".so").c_str())) {
  if (!module_) throw std::runtime_error("cannot load " + name);
  init_ = reinterpret_cast<InitFilterProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(1)));
  info_ = reinterpret_cast<GetFileInfoProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(2)));
  file_ = reinterpret_cast<GetFileProc>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(3)));
  if (!init_ || !info_ || !file_) throw std::runtime_error(name + " lacks an export");
}

FileRequest requestFor(const std::string& path, DWORD progress) {
  FileRequest request{};
  copyText(request.fileName, path.c_str());
  request.progress = progress;
  return request;
}

namespace {

// Runs must be sorted and disjoint within [0, columns). With 100 columns, [0,10) then [10,20)
// pass, while [5,5) or [90,101) stop the walk. Lines are gathered first, so nothing is painted
// when one is bad, and the picture's height is the number of lines walked.
Status readRecords(HGLOBAL image, int32_t columns, DecodedPage& page) {
  auto reader = RunImageReader::open(image);
  if (!reader) return reader.error();
  page.imageWidth = reader->width();
  page.imageHeight = reader->height();
  page.blockCount = reader->blockCount();
  std::vector<std::vector<RunPair>> lines;
  std::string problem;
  auto walked = reader->forEachLine([&](uint32_t y, std::span<const RunPair> runs) {
    int32_t previousEnd = 0;
    for (const RunPair& run : runs) {
      if (run.start < previousEnd || run.end <= run.start || run.end > columns) {
        problem = "line " + std::to_string(y) + ": runs out of order or out of range";
        return false;
      }
      previousEnd = run.end;
    }
    lines.emplace_back(runs.begin(), runs.end());
    return true;
  });
  if (!walked) return walked.error();
  if (!problem.empty()) return fail(ErrorKind::Malformed, problem);
  page.records = Bilevel(columns, static_cast<int32_t>(lines.size()));
  for (size_t y = 0; y < lines.size(); ++y)
    for (const RunPair& run : lines[y])
      page.records.fillRect(run.start, static_cast<int32_t>(y), run.end, static_cast<int32_t>(y) + 1);
  return ok();
}

}  // namespace

// The table handle moves into UniqueGlobal and is cleared in the request, so it is freed once
// however this returns. The lock ends before the image is read, and the image is freed whether
// reading succeeds or not.
Expected<DecodedPage> takePage(FileRequest& request, int32_t columns) {
  if (request.pageCount != 1 || request.pageTable == 0) return fail(ErrorKind::Malformed, "no page table");
  UniqueGlobal table(request.pageTable);
  request.pageTable = 0;
  DecodedPage page;
  HGLOBAL image = 0;
  {
    GlobalLockGuard lock(table.get());
    if (!lock || lock.size() < sizeof(PageEntry)) return fail(ErrorKind::Malformed, "page table is unreadable");
    const auto* entry = reinterpret_cast<const PageEntry*>(lock.data());
    page.entryWidth = entry->width;
    page.entryHeight = entry->height;
    image = entry->image;
  }
  const Status read = readRecords(image, columns, page);
  freeRunImage(image);
  if (!read) return read.error();
  return page;
}

Expected<DecodedPage> decodeFile(const RasterPlugin& plugin, const std::string& path,
                                 int32_t columns) {
  FileRequest request = requestFor(path);
  // A refusal comes back as the plug-in's own error.
  if (plugin.getFileInfo(request) != 1)
    return lastError().value_or(fail(ErrorKind::Malformed, "GetFileInfo refused the file"));
  if (plugin.getFile(request) != 1) return lastError().value_or(fail(ErrorKind::Malformed, "GetFile failed"));
  return takePage(request, columns);
}

}  // namespace quorlin::g4fixture
