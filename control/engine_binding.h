// The control's view of the rendering engine and the customisation library:
// one virtual operation per entry point, so that the control's core works
// the same over the real modules (bound by ordinal) and over test doubles.
#pragma once

#include <memory>
#include <string>

#include "quorlin/engine/records.h"
#include "quorlin/filters/expected.h"
#include "quorlin/platform/user.h"

namespace quorlin::control {

class EngineApi {
 public:
  virtual ~EngineApi() = default;
  virtual int32_t EngineStart(const char* folder, int32_t, int32_t, HKEY settings) = 0;
  virtual int32_t EngineStop() = 0;
  virtual FilterDescriptor* GetFilterList(int32_t* count) = 0;
  virtual int32_t SetupFilter(HWND window, int32_t filter, int32_t, HKEY settings) = 0;
  virtual int32_t OpenDocument(int32_t filter, DocumentRecord* record, int32_t) = 0;
  virtual int32_t LoadDocument(DocumentRecord* record) = 0;
  virtual int32_t SelectPage(DocumentRecord* record, int32_t page) = 0;
  virtual int32_t SelectDrawingPage(DocumentRecord* record, int32_t page) = 0;
  virtual int32_t CloseDocument(DocumentRecord* record) = 0;
  virtual int32_t GetInitialView(DocumentRecord* record, int32_t* view, int32_t) = 0;
  virtual int32_t RenderPage(RenderParams* params, DocumentRecord* record) = 0;
  virtual int32_t RotatePage(DocumentRecord* record, double angle, int32_t page, uint32_t* width,
                             uint32_t* height) = 0;
  virtual HPALETTE GetDocumentPalette(DocumentRecord* record, int32_t) = 0;
  virtual int32_t EnableInternet() = 0;
  virtual int32_t GetPageSize(DocumentRecord* record, int32_t page, uint32_t* width,
                              uint32_t* height) = 0;
  virtual int32_t MakeQuickView(DocumentRecord* record, int32_t width, int32_t height, int32_t mono,
                                const char* path, RenderParams* params) = 0;
};

class HookApi {
 public:
  virtual ~HookApi() = default;
  virtual int32_t HookAbout(HWND window) = 0;
  virtual int32_t HookDocumentClosing(DocumentRecord* record) = 0;
  virtual int32_t HookDocumentOpening(DocumentRecord* record) = 0;
  virtual int32_t HookGetText(int32_t number, char* buffer, int32_t size) = 0;
};

// libtamblor32.so and libquorlinhook.so of `folder`, bound by ordinal.
Expected<std::unique_ptr<EngineApi>> bindEngine(const std::string& folder);
Expected<std::unique_ptr<HookApi>> bindHook(const std::string& folder);

// What a control is made with: the two libraries, and an address inside
// the module the control belongs to (its folder is the default filter folder).
struct ControlBindings {
  std::unique_ptr<EngineApi> engine;
  std::unique_ptr<HookApi> hook;
  const void* moduleAddress = nullptr;
};

}  // namespace quorlin::control
