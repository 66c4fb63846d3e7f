#include "commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "control_render.h"
#include "engine_session.h"
#include "output_file.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/drawing_list_text.h"
#include "quorlin/filters/run_image.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::cli {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int32_t kWriterCode = 10;

void deleteObject(HANDLE object) { DeleteObject(object); }
using UniqueBitmap = UniqueHandle<deleteObject>;

int failure(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "quorlin: %s: %s\n", file.c_str(), reason.c_str());
  return kFailed;
}

std::string filterFolderOf(const Options& options) {
  return options.filterFolder.empty() ? moduleFolder() : options.filterFolder;
}

std::string extensionOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string versionText(uint16_t version) {
  std::string text = std::to_string(version >> 8) + "." + std::to_string((version >> 4) & 0xF);
  if (version & 0xF) text += static_cast<char>('A' + (version & 0xF) - 1);
  return text;
}

std::string text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The session and the loaded document, or the exit status of the failure.
struct Opened {
  std::unique_ptr<EngineSession> session;
  std::unique_ptr<Document> doc;
  int status = 0;
};

Opened openDocument(const Options& options) {
  Opened opened;
  auto session = EngineSession::start(filterFolderOf(options));
  if (!session) {
    opened.status = failure(options.file, session.error().message);
    return opened;
  }
  opened.session = std::move(*session);
  auto doc = opened.session->open(options.file);
  if (!doc) {
    opened.status = failure(options.file, doc.error().message);
    return opened;
  }
  opened.doc = std::move(*doc);
  return opened;
}

// A binary PBM of the page at full resolution: exactly width × height.
Status writePbm(HGLOBAL image, int32_t width, int32_t height, const std::string& path) {
  auto reader = RunImageReader::open(image);
  if (!reader) return reader.error();
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(height), 0);
  auto walked = reader->forEachLine([&](uint32_t y, std::span<const RunPair> runs) {
    if (y >= static_cast<uint32_t>(height)) return false;
    uint8_t* row = rows.data() + rowBytes * y;
    for (const RunPair& run : runs) {
      const int32_t end = std::min<int32_t>(run.end, width);
      for (int32_t x = std::max<int32_t>(run.start, 0); x < end; ++x)
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return true;
  });
  if (!walked) return walked.error();
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << width << " " << height << "\n";
  out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
  out.close();
  if (!out) return fail("cannot write the output file");
  return ok();
}

// A 1-bit packed DIB (entry 0 black, entry 1 white) of a run image page.
Expected<UniqueGlobal> monoDibOf(HGLOBAL image, int32_t width, int32_t height) {
  auto reader = RunImageReader::open(image);
  if (!reader) return reader.error();
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  UniqueGlobal dib = allocateGlobal(48 + stride * static_cast<size_t>(height), true);
  if (!dib) return fail("no memory for the picture");
  GlobalLockGuard lock(dib.get());
  uint8_t* out = lock.data();
  putU32(out, 40);
  putU32(out + 4, static_cast<uint32_t>(width));
  putU32(out + 8, static_cast<uint32_t>(height));
  putU16(out + 12, 1);
  putU16(out + 14, 1);
  putU32(out + 32, 2);
  putU32(out + 44, 0xFFFFFF);
  uint8_t* rows = out + 48;
  std::memset(rows, 0xFF, stride * static_cast<size_t>(height));
  auto walked = reader->forEachLine([&](uint32_t y, std::span<const RunPair> runs) {
    if (y >= static_cast<uint32_t>(height)) return false;
    uint8_t* row = rows + stride * (static_cast<size_t>(height) - 1 - y);
    for (const RunPair& run : runs)
      for (int32_t x = std::max<int32_t>(run.start, 0); x < std::min<int32_t>(run.end, width); ++x)
        row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    return true;
  });
  if (!walked) return walked.error();
  lock.unlock();
  return dib;
}

// A 24-bit packed DIB of a rendered bitmap.
Expected<UniqueGlobal> dibOfBitmap(HBITMAP bitmap) {
  BITMAP shape{};
  if (!GetObjectA(bitmap, sizeof shape, &shape)) return fail("the picture is unreadable");
  const size_t stride = (static_cast<size_t>(shape.bmWidth) * 24 + 31) / 32 * 4;
  const size_t bytes = stride * static_cast<size_t>(shape.bmHeight);
  UniqueGlobal dib = allocateGlobal(sizeof(BITMAPINFOHEADER) + bytes, true);
  if (!dib) return fail("no memory for the picture");
  GlobalLockGuard lock(dib.get());
  auto* info = reinterpret_cast<BITMAPINFO*>(lock.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = shape.bmWidth;
  info->bmiHeader.biHeight = shape.bmHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 24;
  const HDC dc = CreateCompatibleDC(0);
  const int rows = QuorlinGetDIBits(dc, bitmap, 0, static_cast<UINT>(shape.bmHeight),
                                    lock.data() + sizeof(BITMAPINFOHEADER), bytes, info,
                                    DIB_RGB_COLORS);
  DeleteDC(dc);
  if (rows != shape.bmHeight) return fail("the picture is unreadable");
  lock.unlock();
  return dib;
}

int saveThroughWriter(EngineSession& session, HGLOBAL dib, const Options& options) {
  for (const FilterDescriptor& d : session.filters()) {
    if (d.writerCode != kWriterCode) continue;
    UniqueModule writer(LoadLibraryA(d.modulePath));
    auto save = writer ? reinterpret_cast<SaveDataProc>(GetProcAddress(writer.get(), MAKEINTRESOURCEA(12)))
                       : nullptr;
    if (!save) return failure(options.output, "the writer plug-in cannot be loaded");
    OutputFile out(options.output);
    SaveRequest request{};
    request.imageType = 1;
    request.image = dib;
    const int32_t result = save(out.temporaryPath().c_str(), &request);
    if (result != SAVE_WRITTEN) return failure(options.output, result == SAVE_CANNOT_CREATE ? "cannot create the file" : "writing failed");
    return out.commit() ? 0 : failure(options.output, "cannot move the file into place");
  }
  return failure(options.output, "no writer plug-in is loaded");
}

int savePng(HBITMAP bitmap, const std::string& path) {
  OutputFile out(path);
  if (!QuorlinSaveBitmapPng(bitmap, out.temporaryPath().c_str()))
    return failure(path, "cannot write the PNG file");
  return out.commit() ? 0 : failure(path, "cannot move the file into place");
}

}  // namespace

int runFilters(const Options& options) {
  auto session = EngineSession::start(filterFolderOf(options));
  if (!session) return failure(filterFolderOf(options), session.error().message);
  const auto filters = (*session)->filters();
  for (size_t i = 0; i < filters.size(); ++i) {
    const FilterDescriptor& d = filters[i];
    std::printf("%zu\t%s\t%s\t%s\t%u\t%s\n", i, text(d.name, sizeof d.name).c_str(),
                versionText(d.version).c_str(), text(d.extension, sizeof d.extension).c_str(),
                d.kind, text(d.fileTypeText, sizeof d.fileTypeText).c_str());
  }
  return 0;
}

int runInfo(const Options& options) {
  Opened opened = openDocument(options);
  if (opened.status) return opened.status;
  const DocumentRecord& r = opened.doc->record();
  const auto filters = opened.session->filters();
  const std::string filter =
      r.acceptedFilter >= 0 && static_cast<size_t>(r.acceptedFilter) < filters.size()
          ? text(filters[r.acceptedFilter].name, sizeof filters[0].name)
          : "";
  std::printf("filter: %s\n", filter.c_str());
  std::printf("format: %s\n", text(r.formatText, sizeof r.formatText).c_str());
  std::printf("compression: %s\n", text(r.compressionText, sizeof r.compressionText).c_str());
  std::printf("kind: %u\n", r.kind);
  std::printf("width: %d\n", r.width);
  std::printf("height: %d\n", r.height);
  std::printf("colors: %d\n", r.colors);
  std::printf("pages: %d\n", r.pageCount);
  std::printf("file size: %u\n", r.fileSize);
  return 0;
}

int runConvert(const Options& options) {
  const std::string format = extensionOf(options.output);
  if (format != "pbm" && format != "png" && format != "bmp") {
    std::fprintf(stderr, "quorlin: convert writes .pbm, .png or .bmp files\n");
    return kUsage;
  }
  Opened opened = openDocument(options);
  if (opened.status) return opened.status;
  Document& doc = *opened.doc;
  const int32_t pageIndex = options.page.value_or(0);
  auto page = doc.page(pageIndex);
  if (!page) return failure(options.file, page.error().message);
  const uint16_t kind = doc.record().kind;
  if (format == "pbm") {
    if (kind != KIND_MONO_RASTER) return failure(options.file, "the page is not bilevel; write .png or .bmp");
    OutputFile out(options.output);
    if (auto status = writePbm(page->image, page->width, page->height, out.temporaryPath()); !status)
      return failure(options.file, status.error().message);
    return out.commit() ? 0 : failure(options.output, "cannot move the file into place");
  }
  if (format == "bmp") {
    if (kind == KIND_COLOR_RASTER) return saveThroughWriter(*opened.session, page->image, options);
    if (kind == KIND_MONO_RASTER) {
      auto dib = monoDibOf(page->image, page->width, page->height);
      if (!dib) return failure(options.file, dib.error().message);
      return saveThroughWriter(*opened.session, dib->get(), options);
    }
  }
  auto bitmap = renderFullPage(doc, pageIndex);
  if (!bitmap) return failure(options.file, bitmap.error().message);
  UniqueBitmap owned(*bitmap);
  if (format == "png") return savePng(owned.get(), options.output);
  auto dib = dibOfBitmap(owned.get());
  if (!dib) return failure(options.file, dib.error().message);
  return saveThroughWriter(*opened.session, dib->get(), options);
}

int runDrawList(const Options& options) {
  Opened opened = openDocument(options);
  if (opened.status) return opened.status;
  if (opened.doc->record().kind != KIND_DOCUMENT)
    return failure(options.file, "the document has no drawing lists (it is a raster picture)");
  auto page = opened.doc->page(options.page.value_or(0));
  if (!page) return failure(options.file, page.error().message);
  GlobalLockGuard lock(page->image);
  if (!lock) return failure(options.file, "the page's drawing list is missing");
  const DrawingListText list = describeDrawingList(
      std::span<const uint32_t>(reinterpret_cast<const uint32_t*>(lock.data()), lock.size() / 4));
  std::fputs(list.text.c_str(), stdout);
  if (!list.error.empty()) return failure(options.file, "the drawing list is damaged: " + list.error);
  return 0;
}

int runRender(const Options& options) {
  if (extensionOf(options.output) != "png" || !options.sizeGiven) {
    std::fprintf(stderr, "quorlin: render needs -o OUT.png and --size WxH\n");
    return kUsage;
  }
  ControlRenderRequest request{options.file, options.filterFolder, options.view};
  request.view.page = options.page.value_or(0);
  OutputFile out(options.output);
  if (auto rendered = renderThroughControl(request, out.temporaryPath()); !rendered)
    return failure(options.file, rendered.error().message);
  return out.commit() ? 0 : failure(options.output, "cannot move the file into place");
}

}  // namespace quorlin::cli
