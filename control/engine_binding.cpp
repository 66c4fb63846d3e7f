// The engine and the customisation library, loaded by the runtime's loader
// and bound by ordinal.
#include "engine_binding.h"

#include "quorlin/engine/engine_api.h"
#include "quorlin/hook/hook_api.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::control {
namespace {

// Both libraries are looked for in the one folder given to bindEngine or bindHook, under these
// fixed names.
constexpr const char* ENGINE_FILE = "libtamblor32.so";
constexpr const char* HOOK_FILE = "libquorlinhook.so";

// Looks an entry up by ordinal. complete turns false at the first null result and stays false,
// while later lookups still run, so one missing entry fails the whole binding.
template <class Proc>
Proc bindOrdinal(const UniqueModule& module, WORD ordinal, bool& complete) {
  // MAKEINTRESOURCEA carries the ordinal in place of a name, so the lookup is by number, not by
  // exported name.
  auto proc = reinterpret_cast<Proc>(GetProcAddress(module.get(), MAKEINTRESOURCEA(ordinal)));
  complete = complete && proc != nullptr;
  return proc;
}

// Implements EngineApi by forwarding each call, with its arguments unchanged, to the entry bound
// for it. The forwarders do no null checks. bindModule only hands a binding out once complete() is
// true, so every pointer called here was found.
class OrdinalEngine final : public EngineApi {
 public:
  // complete_ is already true from its member initialiser when the body runs, and each lookup can
  // only lower it.
  explicit OrdinalEngine(UniqueModule module) : module_(std::move(module)) {
    namespace o = engine_ordinal;
    namespace p = engine_proc;
    start_ = bindOrdinal<p::EngineStart>(module_, o::EngineStart, complete_);
    stop_ = bindOrdinal<p::EngineStop>(module_, o::EngineStop, complete_);
    filterList_ = bindOrdinal<p::GetFilterList>(module_, o::GetFilterList, complete_);
    setupFilter_ = bindOrdinal<p::SetupFilter>(module_, o::SetupFilter, complete_);
    open_ = bindOrdinal<p::OpenDocument>(module_, o::OpenDocument, complete_);
    load_ = bindOrdinal<p::LoadDocument>(module_, o::LoadDocument, complete_);
    selectPage_ = bindOrdinal<p::SelectPage>(module_, o::SelectPage, complete_);
    selectDrawingPage_ = bindOrdinal<p::SelectDrawingPage>(module_, o::SelectDrawingPage, complete_);
    close_ = bindOrdinal<p::CloseDocument>(module_, o::CloseDocument, complete_);
    initialView_ = bindOrdinal<p::GetInitialView>(module_, o::GetInitialView, complete_);
    render_ = bindOrdinal<p::RenderPage>(module_, o::RenderPage, complete_);
    rotate_ = bindOrdinal<p::RotatePage>(module_, o::RotatePage, complete_);
    palette_ = bindOrdinal<p::GetDocumentPalette>(module_, o::GetDocumentPalette, complete_);
    internet_ = bindOrdinal<p::EnableInternet>(module_, o::EnableInternet, complete_);
    pageSize_ = bindOrdinal<p::GetPageSize>(module_, o::GetPageSize, complete_);
    quickView_ = bindOrdinal<p::MakeQuickView>(module_, o::MakeQuickView, complete_);
  }
  // Tells bindModule whether all sixteen entries were found.
  bool complete() const { return complete_; }

  int32_t EngineStart(const char* folder, int32_t a, int32_t b, HKEY settings) override {
    return start_(folder, a, b, settings);
  }
  int32_t EngineStop() override { return stop_(); }
  FilterDescriptor* GetFilterList(int32_t* count) override { return filterList_(count); }
  int32_t SetupFilter(HWND window, int32_t filter, int32_t a, HKEY settings) override {
    return setupFilter_(window, filter, a, settings);
  }
  int32_t OpenDocument(int32_t filter, DocumentRecord* record, int32_t a) override {
    return open_(filter, record, a);
  }
  int32_t LoadDocument(DocumentRecord* record) override { return load_(record); }
  int32_t SelectPage(DocumentRecord* record, int32_t page) override { return selectPage_(record, page); }
  int32_t SelectDrawingPage(DocumentRecord* record, int32_t page) override {
    return selectDrawingPage_(record, page);
  }
  int32_t CloseDocument(DocumentRecord* record) override { return close_(record); }
  int32_t GetInitialView(DocumentRecord* record, int32_t* view, int32_t a) override {
    return initialView_(record, view, a);
  }
  int32_t RenderPage(RenderParams* params, DocumentRecord* record) override {
    return render_(params, record);
  }
  int32_t RotatePage(DocumentRecord* record, double angle, int32_t page, uint32_t* width,
                     uint32_t* height) override {
    return rotate_(record, angle, page, width, height);
  }
  HPALETTE GetDocumentPalette(DocumentRecord* record, int32_t a) override { return palette_(record, a); }
  int32_t EnableInternet() override { return internet_(); }
  int32_t GetPageSize(DocumentRecord* record, int32_t page, uint32_t* width,
                      uint32_t* height) override {
    return pageSize_(record, page, width, height);
  }
  int32_t MakeQuickView(DocumentRecord* record, int32_t width, int32_t height, int32_t mono,
                        const char* path, RenderParams* params) override {
    return quickView_(record, width, height, mono, path, params);
  }

 private:
  // Owns the loaded library's handle for the binding's whole life. The bound pointers below are
  // therefore only used while it is held.
  UniqueModule module_;
  bool complete_ = true;
  engine_proc::EngineStart start_;
  engine_proc::EngineStop stop_;
  engine_proc::GetFilterList filterList_;
  engine_proc::SetupFilter setupFilter_;
  engine_proc::OpenDocument open_;
  engine_proc::LoadDocument load_;
  engine_proc::SelectPage selectPage_;
  engine_proc::SelectDrawingPage selectDrawingPage_;
  engine_proc::CloseDocument close_;
  engine_proc::GetInitialView initialView_;
  engine_proc::RenderPage render_;
  engine_proc::RotatePage rotate_;
  engine_proc::GetDocumentPalette palette_;
  engine_proc::EnableInternet internet_;
  engine_proc::GetPageSize pageSize_;
  engine_proc::MakeQuickView quickView_;
};

// Implements HookApi the same way over the four customisation entries. Its forwarders likewise
// depend on complete() having been checked.
class OrdinalHook final : public HookApi {
 public:
  explicit OrdinalHook(UniqueModule module) : module_(std::move(module)) {
    namespace o = hook_ordinal;
    namespace p = hook_proc;
    about_ = bindOrdinal<p::HookAbout>(module_, o::HookAbout, complete_);
    closing_ = bindOrdinal<p::HookDocumentClosing>(module_, o::HookDocumentClosing, complete_);
    opening_ = bindOrdinal<p::HookDocumentOpening>(module_, o::HookDocumentOpening, complete_);
    text_ = bindOrdinal<p::HookGetText>(module_, o::HookGetText, complete_);
  }
  bool complete() const { return complete_; }

  int32_t HookAbout(HWND window) override { return about_(window); }
  int32_t HookDocumentClosing(DocumentRecord* record) override { return closing_(record); }
  int32_t HookDocumentOpening(DocumentRecord* record) override { return opening_(record); }
  int32_t HookGetText(int32_t number, char* buffer, int32_t size) override {
    return text_(number, buffer, size);
  }

 private:
  UniqueModule module_;
  bool complete_ = true;
  hook_proc::HookAbout about_;
  hook_proc::HookDocumentClosing closing_;
  hook_proc::HookDocumentOpening opening_;
  hook_proc::HookGetText text_;
};

// Loads folder + "/" + file and wraps it in Binding. For folder "plugins" and the engine, the path
// is "plugins/libtamblor32.so". A load failure gives an InputOutput error, and a missing entry
// gives a Malformed one. In the Malformed case the binding, and the module it owns, is destroyed
// on return.
template <class Binding, class Api>
Expected<std::unique_ptr<Api>> bindModule(const std::string& folder, const char* file) {
  const std::string path = folder + "/" + file;
  UniqueModule module(LoadLibraryA(path.c_str()));
  if (!module) return fail(ErrorKind::InputOutput, "cannot load " + path);
  auto binding = std::make_unique<Binding>(std::move(module));
  if (!binding->complete()) return fail(ErrorKind::Malformed, path + " lacks an entry point");
  // The concrete binding is returned as its interface, so callers see only EngineApi or HookApi.
  return std::unique_ptr<Api>(std::move(binding));
}

}  // namespace

// Gives the engine binding, or the failure from bindModule.
Expected<std::unique_ptr<EngineApi>> bindEngine(const std::string& folder) {
  return bindModule<OrdinalEngine, EngineApi>(folder, ENGINE_FILE);
}

Expected<std::unique_ptr<HookApi>> bindHook(const std::string& folder) {
  return bindModule<OrdinalHook, HookApi>(folder, HOOK_FILE);
}

}  // namespace quorlin::control
