// The rendering engine: loads the filter plug-ins of a folder, opens and loads
// documents through them for the control's document records, makes pages on
// demand, renders pages and writes quick views.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "document.h"
#include "filter_set.h"
#include "quorlin/engine/records.h"

namespace quorlin::engine {

class Engine {
 public:
  Engine(const std::string& folder, HKEY settings);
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

  // Forwards a plug-in's progress to the control of the record being worked on.
  bool forwardProgress(int32_t percent);

  // Runs `work` with `record` as the record whose control hears progress.
  template <class Work>
  auto withProgressFor(DocumentRecord& record, Work&& work) {
    DocumentRecord* previous = progressRecord_;
    progressRecord_ = &record;
    stopRequested_ = false;
    auto result = work();
    progressRecord_ = previous;
    return result;
  }
  bool stopRequested() const { return stopRequested_; }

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
  UniquePointerHandle progressHandle_;
  DocumentRecord* progressRecord_ = nullptr;
  bool stopRequested_ = false;
  bool internetEnabled_ = false;
};

// The engine of this process, between EngineStart and EngineStop: the entry
// points carry no engine handle, so one engine serves the process.
Engine* currentEngine();
void startEngine(const std::string& folder, HKEY settings);
void stopEngine();
// Internet access asked for with no engine running holds for the next one.
void requestInternet();

}  // namespace quorlin::engine
