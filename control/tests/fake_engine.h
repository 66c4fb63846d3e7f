// An engine and a customisation library that record every call in one log,
// and a fixture that hosts a control core made with them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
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
    return note("OpenDocument(" + std::to_string(filter) + ")"), 1;
  }
  // Loads a bilevel document of three pages, reporting `progress` on the way.
  int32_t LoadDocument(DocumentRecord* record) override {
    note("LoadDocument");
    auto callback = reinterpret_cast<EngineProgressProc>(QuorlinResolvePointer(record->progressProc));
    for (int32_t percent : progress) {
      const int32_t goOn = callback(static_cast<int32_t>(record->progressContext), 0, percent);
      answers.push_back(goOn);
      if (!goOn) return 3;
    }
    record->kind = KIND_MONO_RASTER;
    record->width = 100;
    record->height = 50;
    record->pageCount = 3;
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
  int32_t GetInitialView(DocumentRecord*, int32_t*, int32_t) override { return 0; }
  int32_t RenderPage(RenderParams*, DocumentRecord*) override { return note("RenderPage"), 1; }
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
    *width = 100;
    *height = 50;
    return 1;
  }
  int32_t MakeQuickView(DocumentRecord*, int32_t, int32_t, int32_t, const char*, RenderParams*) override {
    return note("MakeQuickView"), 1;
  }

  FilterDescriptor filters[2]{};
  int32_t filterCount = 2;
  std::vector<int32_t> progress;
  std::vector<int32_t> answers;

 private:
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
constexpr OLE_COLOR kAmbientBack = 0x00F0E0D0;
constexpr OLE_COLOR kAmbientFore = 0x80000000u | 8;

// A control core over the fakes, hosted through its COM interfaces. The
// module folder it finds is the runtime's (build/lib).
class ControlFixture : public ::testing::Test {
 protected:
  void SetUp() override { create(); }
  void TearDown() override { host.reset(); }

  void create() {
    host.reset();
    log->clear();
    ControlBindings bindings;
    auto fakeEngine = std::make_unique<FakeEngine>(log);
    engine = fakeEngine.get();
    bindings.engine = std::move(fakeEngine);
    bindings.hook = std::make_unique<FakeHook>(log);
    bindings.moduleAddress = reinterpret_cast<const void*>(&GlobalAlloc);
    core = new CQuorlinCtrl(std::move(bindings));
    HostOptions options;
    options.ambientBackColor = kAmbientBack;
    options.ambientForeColor = kAmbientFore;
    auto hosted = HostedControl::adopt(
        com::ComPtr<IUnknown>::adopt(static_cast<IDispatch*>(core)), options);
    ASSERT_TRUE(hosted) << hosted.error().message;
    host = std::move(*hosted);
  }

  // Loads the fake engine's document through the control's open path.
  void loadDocument() {
    ASSERT_EQ(host->put("FileName", com::Variant("/docs/page.tif")), S_OK);
    ASSERT_EQ(core->StartEngineAndFilters(), 1);
    ASSERT_EQ(core->OpenDocumentFile(), 1);
    ASSERT_TRUE(core->IsDocumentLoaded());
  }

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  FakeEngine* engine = nullptr;  // owned by the control
  CQuorlinCtrl* core = nullptr;  // owned by the host
  std::unique_ptr<HostedControl> host;
};

}  // namespace quorlin::control::testing
