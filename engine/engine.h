// The rendering engine: loads the filter plug-ins of a folder, opens and loads
// documents through them for the control's document records, makes pages on
// demand, renders pages and writes quick views.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "document.h"
#include "filter_set.h"
#include "quorlin/engine/records.h"

namespace quorlin::engine {

class Engine {
 public:
  Engine(const std::string& folder, HKEY settings, bool internetEnabled = false);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  FilterSet& filters() { return filters_; }

  // Asks the filters in search order until one accepts the record's file.
  bool open(int preferredFilter, DocumentRecord& record);
  // 0 when loaded, else an ENGINE_LOAD_* code.
  int32_t load(DocumentRecord& record);
  bool selectPage(DocumentRecord& record, int32_t page);
  void close(DocumentRecord& record);

  const Document* document(const DocumentRecord& record) const;
  Document* document(const DocumentRecord& record);
  // The page's entry, making a document page first when it is not made yet.
  std::optional<PageEntry> pageEntry(DocumentRecord& record, int32_t page);

  void enableInternet() { internetEnabled_ = true; }
  bool internetEnabled() const { return internetEnabled_; }

 private:
  bool makeDocumentPage(DocumentRecord& record, Document& doc, int32_t page);

  // The engine's own handle to the caller's settings key: the caller may close
  // its handle before it stops the engine, and the settings are saved at stop.
  struct KeyCloser {
    HKEY key = 0;
    ~KeyCloser();
  } settings_;
  FilterSet filters_;
  std::map<const DocumentRecord*, std::unique_ptr<Document>> documents_;
  UniquePointerHandle progressHandle_;  // ProgressRoute::fromPlugin, for the plug-ins
  bool internetEnabled_;
};

// The engine of this process, between EngineStart and EngineStop: the entry
// points carry no engine handle, so one engine serves the process. Each
// entry point holds it through a RunningEngine for the length of its call:
// the calls of different threads take turns, a call may enter again on its
// own thread (a control's progress callback may call the engine), and an
// engine stopped or replaced meanwhile lives until the calls holding it end.
class RunningEngine {
 public:
  RunningEngine();
  RunningEngine(const RunningEngine&) = delete;
  RunningEngine& operator=(const RunningEngine&) = delete;

  explicit operator bool() const { return engine_ != nullptr; }
  Engine& operator*() const { return *engine_; }
  Engine* operator->() const { return engine_.get(); }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  std::shared_ptr<Engine> engine_;  // released before the lock
};

// Replaces the running engine with one over `folder`.
void startEngine(const std::string& folder, HKEY settings);
// Ends the running engine and clears a request for internet access.
void stopEngine();
// Internet access for the running engine; asked for with no engine running,
// it holds for the next one to start.
void requestInternet();

}  // namespace quorlin::engine
