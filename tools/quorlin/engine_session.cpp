/*
 * Loads the engine library from the runtime's module folder, binds its entry points by ordinal and
 * opens documents through it. EngineSession::start must succeed before anything else; it fails
 * unless every entry point is bound and the filter folder exists, and the session's destructor
 * stops the engine. describe opens a file from its header alone, while open runs describe and then
 * loads, with a progress line attached for the load only. A Document closes itself when the engine
 * accepted it, and page copies one entry out of the engine's page table. Errors carry the
 * plug-in's last error when there is one.
 */
#include "engine_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "quorlin/filters/last_error.h"
#include "progress_line.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/module_folder.h"

namespace quorlin::cli {
namespace {

template <class Proc>
Proc bind(const UniqueModule& module, WORD ordinal) {
  // The ordinal is passed as a resource-style pointer; a missing ordinal gives null, which start
  // checks.
  return reinterpret_cast<Proc>(GetProcAddress(module.get(), MAKEINTRESOURCEA(ordinal)));
}

// The engine's reason for a failed call, as the plug-in put it when it has one.
Error engineReason(Error fallback) { return lastError().value_or(std::move(fallback)); }

Error loadFailure(int32_t code) {
  switch (code) {
    // Stopped and unreadable loads prefer the plug-in's words; a file no filter opened always gets
    // the fixed message.
    case ENGINE_LOAD_STOPPED: return engineReason(fail(ErrorKind::Stopped, "loading was stopped"));
    case ENGINE_LOAD_NOT_OPENED: return fail(ErrorKind::NotOfFormat, "no filter reads this file");
    default: return engineReason(fail(ErrorKind::Malformed, "the file could not be read"));
  }
}

}  // namespace

Status checkReadableFile(const std::string& path) {
  // The error_code form of status does not throw, so a missing or unreachable path falls through
  // to the checks below.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) return fail(ErrorKind::InputOutput, "is a folder, not a file");
  if (!std::filesystem::exists(status)) return fail(ErrorKind::InputOutput, "no such file");
  if (!std::filesystem::is_regular_file(status)) return fail(ErrorKind::InputOutput, "is not a regular file");
  // Permission shows only on an actual open; the descriptor is closed at once because it serves as
  // a test.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int cause = errno;
    if (cause == EACCES || cause == EPERM) return fail(ErrorKind::InputOutput, "permission denied");
    return fail(ErrorKind::InputOutput, std::string("cannot be opened: ") + std::strerror(cause));
  }
  ::close(fd);
  return ok();
}

std::string moduleFolder() {
  // The folder of the module that holds GlobalAlloc; an empty string when it cannot be found.
  return platform::moduleFolderOf(reinterpret_cast<const void*>(&GlobalAlloc)).value_or(std::string());
}

Expected<std::unique_ptr<EngineSession>> EngineSession::start(const std::string& filterFolder) {
  // The session exists before the checks, so any early return destroys it and unloads the engine.
  std::unique_ptr<EngineSession> session(new EngineSession);
  const std::string folder = moduleFolder();
  if (folder.empty()) return fail(ErrorKind::InputOutput, "cannot find the runtime's folder");
  const std::string enginePath = folder + "/libtamblor32.so";
  session->engine_ = UniqueModule(LoadLibraryA(enginePath.c_str()));
  if (!session->engine_) return fail(ErrorKind::InputOutput, "cannot load the engine " + enginePath);
  const UniqueModule& m = session->engine_;
  EngineProcs& p = session->procs_;
  p.start = bind<engine_proc::EngineStart>(m, engine_ordinal::EngineStart);
  p.stop = bind<engine_proc::EngineStop>(m, engine_ordinal::EngineStop);
  p.filterList = bind<engine_proc::GetFilterList>(m, engine_ordinal::GetFilterList);
  p.open = bind<engine_proc::OpenDocument>(m, engine_ordinal::OpenDocument);
  p.load = bind<engine_proc::LoadDocument>(m, engine_ordinal::LoadDocument);
  p.selectPage = bind<engine_proc::SelectPage>(m, engine_ordinal::SelectPage);
  p.close = bind<engine_proc::CloseDocument>(m, engine_ordinal::CloseDocument);
  p.pageSize = bind<engine_proc::GetPageSize>(m, engine_ordinal::GetPageSize);
  p.rotatePage = bind<engine_proc::RotatePage>(m, engine_ordinal::RotatePage);
  p.render = bind<engine_proc::RenderPage>(m, engine_ordinal::RenderPage);
  p.quickView = bind<engine_proc::MakeQuickView>(m, engine_ordinal::MakeQuickView);
  if (!p.start || !p.stop || !p.filterList || !p.open || !p.load || !p.selectPage || !p.close ||
      !p.pageSize || !p.rotatePage || !p.render || !p.quickView)
    return fail(ErrorKind::Malformed, "the engine lacks an entry point");
  // The folder is checked before start, so a missing folder is reported by name.
  if (!std::filesystem::is_directory(filterFolder))
    return fail(ErrorKind::InputOutput, "the filter folder " + filterFolder + " does not exist");
  if (!p.start(filterFolder.c_str(), 0xFFFF, 0, 0)) return fail(ErrorKind::InputOutput, "the engine did not start");
  return session;
}

EngineSession::~EngineSession() {
  if (procs_.stop) procs_.stop();
}

std::vector<FilterDescriptor> EngineSession::filters() const {
  int32_t count = 0;
  const FilterDescriptor* list = procs_.filterList(&count);
  // A null list or a count of zero or less gives an empty vector; otherwise the descriptors are
  // copied out of the engine's list.
  if (!list || count <= 0) return {};
  return std::vector<FilterDescriptor>(list, list + count);
}

Expected<std::unique_ptr<Document>> EngineSession::describe(const std::string& path) {
  // The path and its terminator must fit the fixed field: a field of N bytes takes paths of up to
  // N-1 characters.
  if (path.size() >= sizeof(DocumentRecord::fileName)) return fail(ErrorKind::OverLimit, "the path is too long");
  if (Status readable = checkReadableFile(path); !readable) return readable.error();
  auto doc = std::make_unique<Document>(*this);
  // The copy includes the terminating zero.
  std::memcpy(doc->record().fileName, path.c_str(), path.size() + 1);
  if (!procs_.open(-1, &doc->record(), 1))
    return engineReason(fail(ErrorKind::NotOfFormat, "no filter reads this file"));
  // Set only after the engine accepted the document, so the destructor closes only what was
  // opened.
  doc->opened = true;
  doc->warning = lastError();
  return doc;
}

Expected<std::unique_ptr<Document>> EngineSession::open(const std::string& path) {
  auto doc = describe(path);
  if (!doc) return doc.error();
  DocumentRecord& record = (*doc)->record();
  std::optional<ProgressLine> progress;
  if (ProgressLine::wanted(stderr, quiet_)) {
    progress.emplace(std::filesystem::path(path).filename().string(), stderr);
    progress->attachTo(record);
  }
  // Kept because lastError after the load replaces the warning; open's warning is restored only
  // when the load left none.
  const Warning openWarning = (*doc)->warning;
  const int32_t result = procs_.load(&record);
  // The line goes with this call; later work on the document reports to no one.
  record.progressProc = record.progressContext = 0;
  if (result != 0) return loadFailure(result);
  (*doc)->loaded = true;
  (*doc)->warning = lastError();
  if (!(*doc)->warning) (*doc)->warning = openWarning;
  return std::move(*doc);
}

Document::~Document() {
  // Documents the engine never opened are not closed.
  if (opened) session_.procs().close(&record_);
}

Expected<PageEntry> Document::page(int32_t index) {
  // The index is checked before selectPage, so out-of-range pages never reach the engine.
  if (index < 0 || index >= record_.pageCount)
    return fail(ErrorKind::OverLimit, "page " + std::to_string(index) + " is out of range (the document has " +
                std::to_string(record_.pageCount) + ")");
  if (!procs().selectPage(&record_, index)) {
    const Error reason = engineReason(fail(ErrorKind::Malformed, "the filter gave no reason"));
    return fail(reason.kind, "page " + std::to_string(index) + " cannot be made: " + reason.message);
  }
  GlobalLockGuard table(record_.pageTable);
  // The table must hold index + 1 entries: for index 2 that is 3 * sizeof(PageEntry) bytes.
  if (!table || table.size() < (static_cast<size_t>(index) + 1) * sizeof(PageEntry))
    return fail(ErrorKind::Malformed, "the page table is damaged");
  PageEntry entry;
  // Copying by bytes reads the entry out of the locked memory whatever its alignment.
  std::memcpy(&entry, table.data() + static_cast<size_t>(index) * sizeof(PageEntry), sizeof entry);
  return entry;
}

}  // namespace quorlin::cli
