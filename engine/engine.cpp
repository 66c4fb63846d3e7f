#include "engine.h"

#include <cstring>

#include "progress_route.h"
#include "quorlin/engine/engine_api.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/platform/registry.h"

namespace quorlin::engine {
namespace {

FileRequest& asRequest(DocumentRecord& record) {
  return *reinterpret_cast<FileRequest*>(&record);
}

// Why no filter took a file: the first reason of a filter that found the file
// of its format but could not read it; else what the filters of the file's
// extension said of it; else that no filter reads it.
class Refusals {
 public:
  void note(const std::optional<Error>& error, bool extensionMatches) {
    if (!error) return;
    if (error->kind != ErrorKind::NotOfFormat) {
      if (!reason_) reason_ = error;
    } else if (extensionMatches) {
      formats_ += (formats_.empty() ? "" : "; ") + error->message;
    }
  }

  Error reason() const {
    if (reason_) return *reason_;
    const std::string none = "no filter reads this file";
    return fail(ErrorKind::NotOfFormat, formats_.empty() ? none : none + " (" + formats_ + ")");
  }

 private:
  std::optional<Error> reason_;
  std::string formats_;
};

// A colour picture whose rows are stored top-down reports its height negated,
// as its bitmap header does. The picture keeps its rows as stored, and its
// renderer reads the order from its header; the document, and every host,
// sees the height as the count of its rows.
void takeHeightUpright(DocumentRecord& record) {
  if (record.kind == KIND_COLOR_RASTER && record.height < 0 && record.height != INT32_MIN)
    record.height = -record.height;
}

HKEY ownHandleOf(HKEY key) {
  HKEY own = 0;
  if (key == 0 || RegOpenKeyExA(key, nullptr, 0, KEY_ALL_ACCESS, &own) != ERROR_SUCCESS) return 0;
  return own;
}

// The engine's one process-wide object: the running engine, which the
// entry points reach without a handle, and internet access asked for
// before it starts. Its lock guards both.
struct EngineSlot {
  std::recursive_mutex mutex;
  std::shared_ptr<Engine> engine;
  bool internetRequested = false;
};

EngineSlot& engineSlot() {
  static EngineSlot slot;
  return slot;
}

}  // namespace

RunningEngine::RunningEngine() : lock_(engineSlot().mutex), engine_(engineSlot().engine) {}

void startEngine(const std::string& folder, HKEY settings) {
  EngineSlot& slot = engineSlot();
  std::lock_guard lock(slot.mutex);
  slot.engine.reset();  // a restart lets go of the previous engine's filters first
  slot.engine = std::make_shared<Engine>(folder, settings, slot.internetRequested);
}

void stopEngine() {
  EngineSlot& slot = engineSlot();
  std::lock_guard lock(slot.mutex);
  slot.engine.reset();
  slot.internetRequested = false;
}

void requestInternet() {
  EngineSlot& slot = engineSlot();
  std::lock_guard lock(slot.mutex);
  slot.internetRequested = true;
  if (slot.engine) slot.engine->enableInternet();
}

Engine::KeyCloser::~KeyCloser() {
  if (key) RegCloseKey(key);
}

Engine::Engine(const std::string& folder, HKEY settings, bool internetEnabled)
    : settings_{ownHandleOf(settings)},
      filters_(FilterSet::load(folder, settings_.key)),
      progressHandle_(QuorlinRegisterPointer(reinterpret_cast<void*>(&ProgressRoute::fromPlugin))),
      internetEnabled_(internetEnabled) {}

Engine::~Engine() {
  documents_.clear();
  filters_.saveSettings(settings_.key);
}

const Document* Engine::document(const DocumentRecord& record) const {
  auto it = documents_.find(&record);
  return it == documents_.end() ? nullptr : it->second.get();
}

Document* Engine::document(const DocumentRecord& record) {
  auto it = documents_.find(&record);
  return it == documents_.end() ? nullptr : it->second.get();
}

bool Engine::open(int preferredFilter, DocumentRecord& record) {
  documents_.erase(&record);  // a record reopened without a close lets go of its old document
  record.fileName[sizeof record.fileName - 1] = '\0';
  record.acceptedFilter = -1;
  Refusals refusals;
  for (size_t index : filters_.searchOrder(preferredFilter, record.fileName)) {
    SetLastError(NO_ERROR);
    const bool accepted = filters_.filter(index).info(&asRequest(record)) == 1;
    const std::optional<Error> words = lastError();
    if (accepted) {
      documents_[&record] = std::make_unique<Document>(index);
      record.acceptedFilter = static_cast<int32_t>(index);
      takeHeightUpright(record);
      if (words) setLastError(*words);  // the filter's warning goes on to the host
      else clearLastError();
      return true;
    }
    refusals.note(words, filters_.matchesExtension(index, record.fileName));
  }
  setLastError(refusals.reason());
  return false;
}

int32_t Engine::load(DocumentRecord& record) {
  Document* doc = document(record);
  if (!doc || doc->loaded()) return ENGINE_LOAD_NOT_OPENED;
  const LoadedFilter& filter = filters_.filter(doc->filterIndex());
  const bool isDocument = filters_.isDocumentFilter(doc->filterIndex());
  record.progress = progressHandle_.get();
  record.pageTable = 0;
  record.pageCount = 0;
  if (isDocument) record.docState = 0;
  ProgressRoute progress(record);
  SetLastError(NO_ERROR);
  const int32_t result = filter.page(&asRequest(record), 0);
  // The filter's reason or warning, kept for the host past the clean-up below.
  const std::optional<Error> words = lastError();
  record.progress = 0;
  if (result != 1) {
    const bool stopped = progress.stopRequested();
    const Error reason = stopped ? fail(ErrorKind::Stopped, "loading was stopped")
                                 : words.value_or(fail(ErrorKind::Malformed, "the filter could not read the file"));
    // Whatever a failing filter left in the record is not the control's to
    // keep; stale handles among it are refused harmlessly by the runtime.
    doc->adoptLoad(record);
    documents_.erase(&record);
    record.pageTable = 0;
    record.pageCount = 0;
    record.docState = 0;
    record.kind = 0;
    setLastError(reason);
    return stopped ? ENGINE_LOAD_STOPPED : ENGINE_LOAD_FAILED;
  }
  doc->adoptLoad(record);
  takeHeightUpright(record);
  if (record.kind == KIND_COLOR_RASTER) doc->takePageHeightsUpright();
  if (isDocument) {
    // A table reports no size of its own: the document's size is its page's.
    if (auto entry = doc->page(0)) {
      record.width = entry->width;
      record.height = entry->height;
    }
  }
  if (record.width <= 0 || record.height <= 0 || doc->pageCount() <= 0) {
    documents_.erase(&record);
    record.kind = 0;
    record.pageTable = 0;
    record.pageCount = 0;
    record.docState = 0;
    setLastError(fail(ErrorKind::Malformed, "the filter gave a page without a size"));
    return ENGINE_LOAD_FAILED;
  }
  if (words) setLastError(*words);
  else clearLastError();
  return 0;
}

bool Engine::makeDocumentPage(DocumentRecord& record, Document& doc, int32_t page) {
  const LoadedFilter& filter = filters_.filter(doc.filterIndex());
  doc.restoreInto(record);
  ProgressRoute progress(record);
  SetLastError(NO_ERROR);
  const int32_t result = filter.page(&asRequest(record), page);
  const std::optional<Error> words = lastError();
  doc.adoptPages(record);
  if (words) setLastError(*words);  // the filter's reason goes on to the host
  return result == 1;
}

std::optional<PageEntry> Engine::pageEntry(DocumentRecord& record, int32_t page) {
  Document* doc = document(record);
  if (!doc || !doc->loaded()) return std::nullopt;
  auto entry = doc->page(page);
  if (!entry) return std::nullopt;
  if (entry->image == 0 && filters_.isDocumentFilter(doc->filterIndex())) {
    if (!makeDocumentPage(record, *doc, page)) return std::nullopt;
    entry = doc->page(page);
  }
  if (!entry || entry->image == 0) return std::nullopt;
  return entry;
}

bool Engine::selectPage(DocumentRecord& record, int32_t page) {
  return pageEntry(record, page).has_value();
}

void Engine::close(DocumentRecord& record) {
  documents_.erase(&record);
  record.kind = 0;
  record.pageTable = 0;
  record.pageCount = 0;
  record.docState = 0;
}

}  // namespace quorlin::engine
