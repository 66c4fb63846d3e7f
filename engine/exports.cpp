// The engine's entry points. Each catches everything and answers with the
// integer results the control expects.
#include <cmath>
#include <memory>
#include <mutex>

#include "engine.h"
#include "quorlin/engine/engine_api.h"
#include "quorlin/platform/module_exports.h"
#include "render/render.h"

namespace quorlin::engine {
namespace {

// Runs work and turns any exception into onError, so no C++ exception crosses the C entry points.
// onError has work's return type, so each entry point names its failure value once.
template <class Work>
auto guarded(Work&& work, decltype(work()) onError) noexcept {
  try {
    return work();
  } catch (...) {
    return onError;
  }
}

}  // namespace

}  // namespace quorlin::engine

using namespace quorlin;
using namespace quorlin::engine;

extern "C" {

// The two unnamed integers are ignored; a null folder returns 0, otherwise any running engine is
// replaced and 1 returned.
int32_t WINAPI EngineStart(const char* folder, int32_t, int32_t, HKEY settings) {
  return guarded([&] {
    if (!folder) return 0;
    startEngine(folder, settings);
    return 1;
  }, 0);
}

int32_t WINAPI EngineStop() {
  return guarded([] {
    stopEngine();
    return 1;
  }, 0);
}

// The list stays the engine's, valid until EngineStop.
FilterDescriptor* WINAPI GetFilterList(int32_t* count) {
  // count gets 0 when no engine runs, and the pointer is null whenever there are no filters.
  return guarded([&]() -> FilterDescriptor* {
    // Holding RunningEngine keeps the engine's lock for the whole call; with no engine running it
    // tests false.
    RunningEngine engine;
    if (count) *count = engine ? static_cast<int32_t>(engine->filters().size()) : 0;
    return engine && engine->filters().size() ? engine->filters().descriptors() : nullptr;
  }, nullptr);
}

int32_t WINAPI SetupFilter(HANDLE, int32_t, int32_t, HKEY) { return 0; }  // no filter has a setup

int32_t WINAPI OpenDocument(int32_t filter, DocumentRecord* record, int32_t) {
  return guarded([&] {
    RunningEngine engine;
    // 1 only when an engine runs, the record is non-null and some filter accepted the file.
    return engine && record && engine->open(filter, *record) ? 1 : 0;
  }, 0);
}

int32_t WINAPI LoadDocument(DocumentRecord* record) {
  return guarded([&] {
    RunningEngine engine;
    // No engine or a null record gives ENGINE_LOAD_NOT_OPENED, while an exception gives
    // ENGINE_LOAD_FAILED.
    return engine && record ? engine->load(*record) : ENGINE_LOAD_NOT_OPENED;
  }, ENGINE_LOAD_FAILED);
}

int32_t WINAPI SelectPage(DocumentRecord* record, int32_t page) {
  return guarded([&] {
    RunningEngine engine;
    // selectPage makes a document page when it is not made yet, so this call may run a filter.
    return engine && record && engine->selectPage(*record, page) ? 1 : 0;
  }, 0);
}

int32_t WINAPI SelectDrawingPage(DocumentRecord* record, int32_t page) {
  return SelectPage(record, page);
}

int32_t WINAPI CloseDocument(DocumentRecord* record) {
  return guarded([&] {
    RunningEngine engine;
    if (!engine || !record) return 0;
    // A record the engine never opened still returns 1 after its handles are cleared.
    engine->close(*record);
    return 1;
  }, 0);
}

int32_t WINAPI GetInitialView(DocumentRecord*, int32_t*, int32_t) {
  return 0;  // none of the formats read here names an initial view
}

int32_t WINAPI GetPageSize(DocumentRecord* record, int32_t page, uint32_t* width,
                           uint32_t* height) {
  return guarded([&] {
    RunningEngine engine;
    if (!engine || !record || !width || !height) return 0;
    const Document* doc = engine->document(*record);
    if (!doc) return 0;
    // Reads the stored entry only, so unlike SelectPage it never makes a page and reports the size
    // in the entry even before the page is made.
    const std::optional<PageEntry> entry = doc->page(page);
    if (!entry.has_value()) return 0;
    *width = static_cast<uint32_t>(entry.value().width);
    *height = static_cast<uint32_t>(entry.value().height);
    return 1;
  }, 0);
}

int32_t WINAPI RotatePage(DocumentRecord* record, double angle, int32_t page, uint32_t* width,
                          uint32_t* height) {
  return guarded([&] {
    RunningEngine engine;
    if (!engine || !record || !width || !height) return 0;
    Document* doc = engine->document(*record);
    // An angle that quarterTurns cannot turn into whole quarter turns fails the call with 0.
    const std::optional<int> quarterTurns = render::quarterTurns(angle);
    if (!doc || !quarterTurns.has_value()) return 0;
    const std::optional<PageEntry> entry = doc->page(page);
    if (!entry.has_value()) return 0;
    // The rotation is kept per page in degrees, replacing an earlier one; the stored entry is not
    // changed.
    doc->setRotation(page, quarterTurns.value() * 90);
    // An odd count of quarter turns swaps the sides: a 4200 by 2900 page turned once reports 2900
    // by 4200.
    const bool sideways = quarterTurns.value() % 2 != 0;
    *width = static_cast<uint32_t>(sideways ? entry.value().height : entry.value().width);
    *height = static_cast<uint32_t>(sideways ? entry.value().width : entry.value().height);
    return 1;
  }, 0);
}

HPALETTE WINAPI GetDocumentPalette(DocumentRecord* record, int32_t) {
  return guarded([&]() -> HPALETTE {
    RunningEngine engine;
    const Document* doc = engine && record ? engine->document(*record) : nullptr;
    // The palette always comes from page 0, whatever page is passed.
    auto entry = doc ? doc->page(0) : std::nullopt;
    return entry ? entry->palette : 0;
  }, 0);
}

int32_t WINAPI EnableInternet() {
  return guarded([] {
    // With no engine running, the request is kept for the next engine to start.
    requestInternet();
    return 1;
  }, 0);
}

int32_t WINAPI RenderPage(RenderParams* params, DocumentRecord* record) {
  return guarded([&] {
    RunningEngine engine;
    return engine && params && record ? render::renderPage(*engine, *params, *record) : 0;
  }, 0);
}

int32_t WINAPI MakeQuickView(DocumentRecord* record, int32_t width, int32_t height, int32_t mono,
                             const char* path, RenderParams* params) {
  return guarded([&] {
    RunningEngine engine;
    // Any non-zero mono asks for a mono quick view.
    return engine && record && path && params
               ? render::makeQuickView(*engine, *record, width, height, mono != 0, path, *params)
               : 0;
  }, 0);
}

}  // extern "C"

// Pairs each entry point with its export ordinal; the numbering has gaps, so each ordinal must
// stay as listed.
QUORLIN_ORDINAL_TABLE({1, "EngineStart"}, {2, "EngineStop"}, {4, "GetFilterList"},
                      {5, "SetupFilter"}, {6, "OpenDocument"}, {7, "LoadDocument"},
                      {8, "SelectPage"}, {9, "SelectDrawingPage"}, {10, "CloseDocument"},
                      {11, "GetInitialView"}, {12, "RenderPage"}, {18, "RotatePage"},
                      {24, "GetDocumentPalette"}, {55, "EnableInternet"}, {61, "GetPageSize"},
                      {62, "MakeQuickView"});
