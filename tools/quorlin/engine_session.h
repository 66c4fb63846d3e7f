// The command-line host's hold on the engine: bound by ordinal, as the control
// binds it, started on a filter folder and stopped when the session ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quorlin/engine/engine_api.h"
#include "quorlin/engine/records.h"
#include "quorlin/filters/expected.h"
#include "quorlin/filters/last_error.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::cli {

// The folder of the runtime's modules: build/lib, or lib/quorlin when
// installed; empty when it cannot be found.
std::string moduleFolder();

// Whether `path` names a file this process may read, and if not, why not in
// the user's terms: a folder, a missing file and a file without read
// permission each say so.
Status checkReadableFile(const std::string& path);

struct EngineProcs {
  engine_proc::EngineStart start = nullptr;
  engine_proc::EngineStop stop = nullptr;
  engine_proc::GetFilterList filterList = nullptr;
  engine_proc::OpenDocument open = nullptr;
  engine_proc::LoadDocument load = nullptr;
  engine_proc::SelectPage selectPage = nullptr;
  engine_proc::CloseDocument close = nullptr;
  engine_proc::GetPageSize pageSize = nullptr;
  engine_proc::RotatePage rotatePage = nullptr;
  engine_proc::RenderPage render = nullptr;
  engine_proc::MakeQuickView quickView = nullptr;
};

class Document;

class EngineSession {
 public:
  static Expected<std::unique_ptr<EngineSession>> start(const std::string& filterFolder);
  ~EngineSession();

  const EngineProcs& procs() const { return procs_; }
  std::vector<FilterDescriptor> filters() const;

  // Opens `path` and lets its filter describe it from the format's header,
  // reading no page; the error names the reason.
  Expected<std::unique_ptr<Document>> describe(const std::string& path);
  // Opens and loads `path`; the error names the reason. On a terminal, and
  // unless quiet, a progress line on standard error follows the load.
  Expected<std::unique_ptr<Document>> open(const std::string& path);
  void setQuiet(bool quiet) { quiet_ = quiet; }

 private:
  EngineSession() = default;
  UniqueModule engine_;
  EngineProcs procs_;
  bool quiet_ = false;
};

// A loaded document, closed when it goes.
class Document {
 public:
  Document(const EngineSession& session) : session_(session) {}
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  DocumentRecord& record() { return record_; }
  const EngineProcs& procs() const { return session_.procs(); }
  int32_t pageCount() const { return record_.pageCount; }
  bool paged() const {
    return record_.kind == KIND_DOCUMENT || (record_.kind == KIND_MONO_RASTER && record_.pageCount > 1);
  }
  // The page's entry after the engine made it current; an error when out of range.
  Expected<PageEntry> page(int32_t index);

  bool opened = false;  // the engine holds the document until it is closed
  bool loaded = false;
  // What the plug-in said of a damaged file it read as far as it goes.
  Warning warning;

 private:
  const EngineSession& session_;
  DocumentRecord record_{};
};

}  // namespace quorlin::cli
