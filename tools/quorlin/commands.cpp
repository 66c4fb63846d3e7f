/*
 * Runs the command-line commands: listing filters, describing a file, converting a page, printing
 * a drawing list and rendering through a control. Each returns the process exit status: 0, FAILED
 * for a file that cannot be handled, or USAGE for bad arguments. Each prints one "quorlin: file:
 * reason" line on standard error for a failure. convert and drawlist load through a shared helper
 * that keeps the engine session alive with the document. Outputs go through a temporary file that
 * is moved into place.
 */
#include "commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control_render.h"
#include "engine_session.h"
#include "output_file.h"
#include "quorlin/filters/byte_reader.h"
#include "quorlin/filters/drawing_list_text.h"
#include "quorlin/filters/run_image.h"
#include "picture_encoders.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::cli {
namespace {

// The batch worker passes these statuses back unchanged in its replies.
constexpr int FAILED = 1;
constexpr int USAGE = 2;

// Lets a rendered GDI bitmap be freed by UniqueHandle when it goes out of scope.
void deleteObject(HANDLE object) { DeleteObject(object); }
using UniqueBitmap = UniqueHandle<deleteObject>;

// The batch worker strips this "quorlin: file: " prefix when it gathers messages.
int failure(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "quorlin: %s: %s\n", file.c_str(), reason.c_str());
  return FAILED;
}

void warn(const std::string& file, const Error& warning) {
  std::fprintf(stderr, "quorlin: %s: warning: %s\n", file.c_str(), warning.message.c_str());
}

// The exit status of writing `output`.
int written(const Status& status, const std::string& output) {
  return status ? 0 : failure(output, status.error().message);
}

std::string filterFolderOf(const Options& options) {
  return options.filterFolder.empty() ? moduleFolder() : options.filterFolder;
}

// "out/a.PNG" gives "png". "v2.d/file" gives "" because the last dot comes before the last '/'.
// Only '/' counts as a separator.
std::string extensionOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The high byte is the major number, the next nibble the minor, and a non-zero low nibble a
// letter. 0x0312 gives "3.1B" and 0x0310 gives "3.1".
std::string versionText(uint16_t version) {
  std::string text = std::to_string(version >> 8) + "." + std::to_string((version >> 4) & 0xF);
  if (version & 0xF) text += static_cast<char>('A' + (version & 0xF) - 1);
  return text;
}

// The descriptor fields are fixed arrays that need not end in NUL, so strnlen stops at their size.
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
  // Quietness is set before the open so that the open's own messages follow it.
  opened.session->setQuiet(options.quiet);
  auto doc = opened.session->open(options.file);
  if (!doc) {
    opened.status = failure(options.file, doc.error().message);
    return opened;
  }
  opened.doc = std::move(*doc);
  // A warning is printed, but the document is still used.
  if (opened.doc->warning) warn(options.file, *opened.doc->warning);
  return opened;
}

}  // namespace

int runFilters(const Options& options) {
  auto session = EngineSession::start(filterFolderOf(options));
  if (!session) return failure(filterFolderOf(options), session.error().message);
  const auto filters = (*session)->filters();
  for (size_t i = 0; i < filters.size(); ++i) {
    const FilterDescriptor& d = filters[i];
    // Each line holds the position, name, version, extension field, kind and file-type text,
    // separated by tabs. The extension field is what extensionsOf splits.
    std::printf("%zu\t%s\t%s\t%s\t%u\t%s\n", i, text(d.name, sizeof d.name).c_str(),
                versionText(d.version).c_str(), text(d.extension, sizeof d.extension).c_str(),
                d.kind, text(d.fileTypeText, sizeof d.fileTypeText).c_str());
  }
  return 0;
}

int runInfo(const Options& options) {
  auto session = EngineSession::start(filterFolderOf(options));
  if (!session) return failure(options.file, session.error().message);
  (*session)->setQuiet(options.quiet);
  // A raster file holds one picture, which its filter describes from the
  // header alone; a document's pages and size are known only once it is
  // laid out, so only a document is loaded.
  auto described = (*session)->describe(options.file);
  if (!described) return failure(options.file, described.error().message);
  if ((*described)->record().kind == KIND_DOCUMENT) {
    // The described document is released before the same file is opened again.
    described->reset();
    described = (*session)->open(options.file);
    if (!described) return failure(options.file, described.error().message);
  }
  Document& doc = **described;
  if (doc.warning) warn(options.file, *doc.warning);
  // A raster that was only described is not loaded, and it counts as one page.
  const int32_t pages = doc.loaded ? doc.pageCount() : 1;
  const DocumentRecord& r = doc.record();
  const auto filters = (*session)->filters();
  // A negative or out-of-range filter index gives an empty filter name.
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
  std::printf("pages: %d\n", pages);
  std::printf("file size: %u\n", r.fileSize);
  return 0;
}

int runConvert(const Options& options) {
  const std::string format = extensionOf(options.output);
  if (format != "pbm" && format != "png" && format != "bmp") {
    std::fprintf(stderr, "quorlin: convert writes .pbm, .png or .bmp files\n");
    return USAGE;
  }
  // This is checked before the engine starts, so a refused output costs no session.
  if (Status distinct = checkOutputIsNotSource(options.file, options.output); !distinct)
    return failure(options.output, distinct.error().message);
  Opened opened = openDocument(options);
  if (opened.status) return opened.status;
  Document& doc = *opened.doc;
  const int32_t pageIndex = options.page.value_or(0);
  auto page = doc.page(pageIndex);
  if (!page) return failure(options.file, page.error().message);
  const uint16_t kind = doc.record().kind;
  // A .pbm is written only for a bilevel raster, straight from its page image.
  if (format == "pbm") {
    if (kind != KIND_MONO_RASTER) return failure(options.file, "the page is not bilevel; write .png or .bmp");
    return written(writeOutputFile(options.output,
                                   [&](const std::string& temporary) {
                                     return writePbm(page->image, page->width, page->height, temporary);
                                   }),
                   options.output);
  }
  const auto filters = opened.session->filters();
  // A .bmp of a raster goes through a writer filter without rendering; a bilevel page is first
  // made into a DIB.
  if (format == "bmp") {
    if (kind == KIND_COLOR_RASTER) return written(saveThroughWriter(filters, page->image, options.output), options.output);
    if (kind == KIND_MONO_RASTER) {
      auto dib = monoDibOf(page->image, page->width, page->height);
      if (!dib) return failure(options.file, dib.error().message);
      return written(saveThroughWriter(filters, dib->get(), options.output), options.output);
    }
  }
  // Reached for every .png and for a .bmp of a document: the page is drawn into a bitmap first.
  auto bitmap = renderFullPage(doc, pageIndex);
  if (!bitmap) return failure(options.file, bitmap.error().message);
  UniqueBitmap owned(*bitmap);
  if (format == "png") return written(savePng(owned.get(), options.output), options.output);
  auto dib = dibOfBitmap(owned.get());
  if (!dib) return failure(options.file, dib.error().message);
  return written(saveThroughWriter(filters, dib->get(), options.output), options.output);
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
  // The text read so far is printed before a damaged list is reported.
  if (!list.error.empty()) return failure(options.file, "the drawing list is damaged: " + list.error);
  return 0;
}

int runRender(const Options& options) {
  if (extensionOf(options.output) != "png" || !options.sizeGiven) {
    std::fprintf(stderr, "quorlin: render needs -o OUT.png and --size WxH\n");
    return USAGE;
  }
  if (Status readable = checkReadableFile(options.file); !readable)
    return failure(options.file, readable.error().message);
  if (Status distinct = checkOutputIsNotSource(options.file, options.output); !distinct)
    return failure(options.output, distinct.error().message);
  ControlRenderRequest request{options.file, options.filterFolder, options.view};
  request.view.page = options.page.value_or(0);
  OutputFile out(options.output);
  // The control renders into the temporary path; it is moved onto the output only after success.
  if (auto rendered = renderThroughControl(request, out.temporaryPath()); !rendered)
    return failure(options.file, rendered.error().message);
  return out.commit() ? 0 : failure(options.output, "cannot move the file into place");
}

}  // namespace quorlin::cli
