// An engine and a customisation library that record every call in one log,
// and a fixture that hosts a control core made with them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "quorlin/control/host.h"
#include "quorlin/platform/kernel.h"
#include "quorlin_ctrl.h"

namespace quorlin::control::testing {

using CallLog = std::vector<std::string>;

class FakeEngine final : public EngineApi {
 public:
  explicit FakeEngine(std::shared_ptr<CallLog> log) : log_(std::move(log)) {
    std::strcpy(filters[0].extension, "BMP");
    std::strcpy(filters[1].extension, "TIF");
  }

  int32_t EngineStart(const char* folder, int32_t, int32_t, HKEY) override {
    return note("EngineStart(" + std::string(folder) + ")"), 1;
  }
  int32_t EngineStop() override { return note("EngineStop"), 1; }
  FilterDescriptor* GetFilterList(int32_t* count) override {
    note("GetFilterList");
    *count = filterCount;
    return filters;
  }
  int32_t SetupFilter(HWND, int32_t, int32_t, HKEY) override { return note("SetupFilter"), 0; }
  int32_t OpenDocument(int32_t filter, DocumentRecord*, int32_t) override {
    return note("OpenDocument(" + std::to_string(filter) + ")"), openAccepts ? 1 : 0;
  }
  // Loads a document of `kind` with three pages of pageWidth x pageHeight,
  // reporting `progress` on the way; an answer "stop" fails with 3.
  int32_t LoadDocument(DocumentRecord* record) override {
    note("LoadDocument");
    if (duringLoad) duringLoad();
    if (!reportProgress(*record, progress)) return 3;
    if (loadResult != 0) return loadResult;
    record->kind = kind;
    record->width = static_cast<int32_t>(pageWidth);
    record->height = static_cast<int32_t>(pageHeight);
    record->pageCount = pageCount;
    record->drawingPageCount = pageCount;
    record->pageTable = 0x1234;  // never dereferenced by the control
    return 0;
  }
  int32_t SelectPage(DocumentRecord*, int32_t page) override {
    return note("SelectPage(" + std::to_string(page) + ")"), 1;
  }
  int32_t SelectDrawingPage(DocumentRecord*, int32_t page) override {
    return note("SelectDrawingPage(" + std::to_string(page) + ")"), 1;
  }
  int32_t CloseDocument(DocumentRecord*) override { return note("CloseDocument"), 1; }
  int32_t GetInitialView(DocumentRecord*, int32_t* view, int32_t) override {
    if (!initialView) return 0;
    std::copy(initialView->begin(), initialView->end(), view);
    return 1;
  }
  // Keeps the request and draws a blue 2 x 2 square at (1, 1), or fills the
  // whole destination with blue.
  int32_t RenderPage(RenderParams* params, DocumentRecord* record) override {
    note("RenderPage");
    renders.push_back(*params);
    destinations.push_back(*static_cast<const RECT*>(QuorlinResolvePointer(params->destination)));
    reportProgress(*record, renderProgress);
    const HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    const RECT square = paintWholeDestination ? destinations.back() : RECT{1, 1, 3, 3};
    FillRect(params->deviceContext, &square, blue);
    DeleteObject(blue);
    return 1;
  }
  int32_t RotatePage(DocumentRecord*, double angle, int32_t page, uint32_t* width,
                     uint32_t* height) override {
    note("RotatePage(" + std::to_string(static_cast<int>(angle)) + "," + std::to_string(page) + ")");
    *width = 50;
    *height = 100;
    return 1;
  }
  HPALETTE GetDocumentPalette(DocumentRecord*, int32_t) override { return 0; }
  int32_t EnableInternet() override { return note("EnableInternet"), 1; }
  int32_t GetPageSize(DocumentRecord*, int32_t, uint32_t* width, uint32_t* height) override {
    *width = pageWidth;
    *height = pageHeight;
    return 1;
  }
  int32_t MakeQuickView(DocumentRecord*, int32_t width, int32_t height, int32_t mono, const char* path,
                        RenderParams* params) override {
    note("MakeQuickView");
    quickViews.push_back({width, height, mono, path, *params,
                          *static_cast<const RECT*>(QuorlinResolvePointer(params->destination))});
    return 1;
  }

  FilterDescriptor filters[2]{};
  int32_t filterCount = 2;
  bool openAccepts = true;
  int32_t loadResult = 0;
  uint16_t kind = KIND_MONO_RASTER;
  int32_t pageCount = 3;
  uint32_t pageWidth = 100;
  uint32_t pageHeight = 50;
  std::optional<std::array<int32_t, 4>> initialView;
  std::function<void()> duringLoad;     // what a host's handler does while the file loads
  std::vector<int32_t> progress;        // reported while loading
  std::vector<int32_t> renderProgress;  // reported while rendering
  std::vector<int32_t> answers;
  bool paintWholeDestination = false;
  std::vector<RenderParams> renders;
  std::vector<RECT> destinations;  // each render's destination rectangle
  struct QuickView {
    int32_t width;
    int32_t height;
    int32_t mono;
    std::string path;
    RenderParams params;
    RECT destination;
  };
  std::vector<QuickView> quickViews;

 private:
  // False when the control answered "stop".
  bool reportProgress(const DocumentRecord& record, const std::vector<int32_t>& percents) {
    auto callback = reinterpret_cast<EngineProgressProc>(QuorlinResolvePointer(record.progressProc));
    for (int32_t percent : percents) {
      const int32_t goOn = callback(static_cast<int32_t>(record.progressContext), 0, percent);
      answers.push_back(goOn);
      if (!goOn) return false;
    }
    return true;
  }

  void note(std::string call) { log_->push_back(std::move(call)); }
  std::shared_ptr<CallLog> log_;
};

class FakeHook final : public HookApi {
 public:
  explicit FakeHook(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  int32_t HookAbout(HWND) override { return 0; }
  int32_t HookDocumentClosing(DocumentRecord*) override {
    log_->push_back("HookDocumentClosing");
    return 1;
  }
  int32_t HookDocumentOpening(DocumentRecord* record) override {
    log_->push_back("HookDocumentOpening(" + std::string(record->fileName) + ")");
    return 1;
  }
  int32_t HookGetText(int32_t, char*, int32_t) override { return 0; }

 private:
  std::shared_ptr<CallLog> log_;
};

// The ambient colours the fixture's host offers.
constexpr OLE_COLOR AMBIENT_BACK = 0x00F0E0D0;
constexpr OLE_COLOR AMBIENT_FORE = 0x80000000u | 8;

// A control core over the fakes, hosted through its COM interfaces. The
// module folder it finds is the runtime's (build/lib).
class ControlFixture : public ::testing::Test {
 protected:
  void SetUp() override { create(); }
  void TearDown() override { host_.reset(); }

  void create() {
    host_.reset();
    log_->clear();
    ControlBindings bindings;
    auto fakeEngine = std::make_unique<FakeEngine>(log_);
    engine_ = fakeEngine.get();
    bindings.engine = std::move(fakeEngine);
    bindings.hook = std::make_unique<FakeHook>(log_);
    bindings.moduleAddress = reinterpret_cast<const void*>(&GlobalAlloc);
    core_ = new CQuorlinCtrl(std::move(bindings));
    HostOptions options;
    options.ambientBackColor = AMBIENT_BACK;
    options.ambientForeColor = AMBIENT_FORE;
    auto hosted = HostedControl::adopt(
        com::ComPtr<IUnknown>::adopt(static_cast<IDispatch*>(core_)), options);
    ASSERT_TRUE(hosted) << hosted.error().message;
    host_ = std::move(*hosted);
  }

  // Loads the fake engine's document through the control's open path.
  void loadDocument() {
    ASSERT_EQ(host_->put("FileName", com::Variant("/docs/page.tif")), S_OK);
    ASSERT_EQ(core_->StartEngineAndFilters(), 1);
    ASSERT_EQ(core_->OpenDocumentFile(), 1);
    ASSERT_TRUE(core_->IsDocumentLoaded());
  }

  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
  FakeEngine* engine_ = nullptr;  // owned by the control
  CQuorlinCtrl* core_ = nullptr;  // owned by the host
  std::unique_ptr<HostedControl> host_;
};

}  // namespace quorlin::control::testing
