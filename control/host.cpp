// A host of the viewer control: site, event sink, window, dispatch by name
// and persistence, over the control's COM interfaces only.
#include "quorlin/control/host.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "quorlin/control/type_library.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/module_folder.h"
#include "quorlin/platform/ref_counted.h"

extern "C" {
using DllGetClassObjectProc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
}

namespace quorlin::control {
namespace {

using com::ComPtr;
using com::Variant;

constexpr const char* CONTROL_MODULE = "libquorlin.so";

// Converts a pixel length to HIMETRIC (hundredths of a millimetre) at 96 pixels per inch, rounded
// to the nearest unit by adding half of 96 before the integer division: 96 pixels give (243840 +
// 48) / 96 = 2540, and 1 pixel gives 2588 / 96 = 26. The 64-bit constants make the product 64-bit,
// so it cannot overflow int.
LONG himetricFromPixels(int pixels) {
  constexpr int64_t HIMETRIC_PER_INCH = 2540;
  constexpr int64_t PIXELS_PER_INCH = 96;
  return static_cast<LONG>((pixels * HIMETRIC_PER_INCH + PIXELS_PER_INCH / 2) / PIXELS_PER_INCH);
}

}  // namespace

// The client site handed to the control. It answers only the two ambient colour properties, and
// each only when HostOptions set it.
class HostedControl::Site final : public com::RefCounted<com::Offers<IControlSite, IID_IControlSite>> {
 public:
  explicit Site(const HostOptions& options)
      : backColor_(options.ambientBackColor), foreColor_(options.ambientForeColor) {}
  HRESULT GetAmbientProperty(DISPID id, VARIANT* value) override {
    if (!value) return E_POINTER;
    // Any DISPID other than the two colours selects none_, which is always empty, so the call
    // returns DISP_E_MEMBERNOTFOUND. Because none_ is a member, all three branches are lvalues of
    // the same type, and the reference binds to a living object.
    const std::optional<OLE_COLOR>& colour =
        id == DISPID_AMBIENT_BACKCOLOR ? backColor_ : id == DISPID_AMBIENT_FORECOLOR ? foreColor_ : none_;
    if (!colour) return DISP_E_MEMBERNOTFOUND;
    // Clears whatever the caller left in `value` before it is overwritten with a VT_UI4 colour.
    VariantClear(value);
    value->vt = VT_UI4;
    value->ulVal = *colour;
    return S_OK;
  }

 private:
  std::optional<OLE_COLOR> backColor_;
  std::optional<OLE_COLOR> foreColor_;
  std::optional<OLE_COLOR> none_;
};

// Records every event with its arguments, named from the event interface.
class HostedControl::EventSink final : public com::RefCounted<com::Offers<IDispatch, IID_IDispatch>> {
 public:
  // `events` is null when the control gives no class info. Its events then carry no names, and
  // QueryInterface answers only what RefCounted offers.
  explicit EventSink(const com::TypeLibInterface* events) : events_(events) {}
  // The event interface, known only from the control's type library, reaches IDispatch too.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object || !events_ || !(iid == events_->iid)) return RefCounted::QueryInterface(iid, object);
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, const com::TypeLibInterface**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const char* const*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  // DISPPARAMS holds the arguments last-first, so walking i down from cArgs - 1 to 0 stores them
  // in declared order: with cArgs 2, rgvarg[1] becomes arguments[0]. A DISPID the event interface
  // lacks leaves the name empty. The call always returns S_OK.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    ControlEvent event{id, {}, {}};
    const com::TypeLibMember* member = events_ ? events_->find(id) : nullptr;
    if (member) event.name = member->name;
    if (params && params->rgvarg)
      for (UINT i = params->cArgs; i-- > 0;) event.arguments.emplace_back(params->rgvarg[i]);
    // While a listener is set, events go to it and are not recorded, so `received` holds only
    // events fired with no listener.
    if (listener)
      listener(event);
    else
      received.push_back(std::move(event));
    return S_OK;
  }

  std::vector<ControlEvent> received;
  std::function<void(const ControlEvent&)> listener;

 private:
  const com::TypeLibInterface* events_;
};

// GlobalAlloc's address locates the runtime's own module. If its folder cannot be found, only the
// bare file name is returned.
std::string defaultControlModule() {
  const std::optional<std::string> folder =
      platform::moduleFolderOf(reinterpret_cast<const void*>(&GlobalAlloc));
  return folder ? *folder + "/" + CONTROL_MODULE : std::string(CONTROL_MODULE);
}

HostedControl::HostedControl() = default;

// Lets go of the control before the members are destroyed. module_, declared first, is destroyed
// last.
HostedControl::~HostedControl() { release(); }

// Steps run in order: load the module, find DllGetClassObject, get the factory, create the
// instance, attach. The module is held in host->module_ before any object is made. On each failure
// the unique_ptr destroys the partial host, and its destructor runs release().
Expected<std::unique_ptr<HostedControl>> HostedControl::create(const HostOptions& options) {
  const std::optional<std::string> folder =
      options.moduleFolder.empty() ? platform::moduleFolderOf(reinterpret_cast<const void*>(&GlobalAlloc))
                                   : options.moduleFolder;
  if (!folder) return fail(ErrorKind::InputOutput, "cannot find the runtime's folder");
  const std::string path = *folder + "/" + CONTROL_MODULE;
  // Plain new, because the constructor is private and std::make_unique cannot reach it.
  std::unique_ptr<HostedControl> host(new HostedControl);
  host->module_ = UniqueModule(LoadLibraryA(path.c_str()));
  if (!host->module_) return fail(ErrorKind::InputOutput, "cannot load the control module " + path);
  auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(
      GetProcAddress(host->module_.get(), "DllGetClassObject"));
  if (!getClassObject) return fail(ErrorKind::Malformed, path + " has no class factory");
  ComPtr<IClassFactory> factory;
  if (FAILED(getClassObject(CLSID_Quorlin, IID_IClassFactory, factory.putVoid())))
    return fail(ErrorKind::Malformed, path + " does not make the control's class");
  ComPtr<IUnknown> control;
  const HRESULT made = factory->CreateInstance(nullptr, IID_IUnknown, control.putVoid());
  if (FAILED(made)) return fail(ErrorKind::Malformed, "the control was not created (its engine or customisation library is missing?)");
  auto attached = host->attach(std::move(control), options);
  if (!attached) return attached.error();
  return host;
}

// Loads no module: module_ stays empty, and the caller keeps the control's code loaded.
Expected<std::unique_ptr<HostedControl>> HostedControl::adopt(ComPtr<IUnknown> control,
                                                              const HostOptions& options) {
  std::unique_ptr<HostedControl> host(new HostedControl);
  auto attached = host->attach(std::move(control), options);
  if (!attached) return attached.error();
  return host;
}

// Needs IDispatch; the other interfaces are optional. The event interface is the coclass's default
// source, found through IProvideClassInfo. The sink is made even with no event interface, so
// events() and clearEvents() work on any attached host. Advise runs only when both the event
// interface and its connection point were found. An InitNew failure fails the whole attach.
Status HostedControl::attach(ComPtr<IUnknown> control, const HostOptions& options) {
  if (!control) return fail(ErrorKind::Malformed, "no control");
  dispatch_ = control.query<IDispatch>(IID_IDispatch);
  if (!dispatch_) return fail(ErrorKind::Malformed, "the control has no dispatch interface");
  site_ = ComPtr<Site>::adopt(new Site(options));
  if (auto embedding = control.query<IControlEmbedding>(IID_IControlEmbedding))
    embedding->SetSite(site_.get());
  const com::TypeLibCoClass* coclass = nullptr;
  if (auto classInfo = control.query<IProvideClassInfo>(IID_IProvideClassInfo))
    classInfo->GetClassInfo(&coclass);
  const com::TypeLibInterface* events = coclass ? coclass->defaultSource : nullptr;
  sink_ = ComPtr<EventSink>::adopt(new EventSink(events));
  auto container = control.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
  if (events && container && SUCCEEDED(container->FindConnectionPoint(events->iid, eventPoint_.put())))
    eventPoint_->Advise(static_cast<IDispatch*>(sink_.get()), &eventCookie_);
  if (FAILED(initNew())) return fail(ErrorKind::Malformed, "the control refused to start new");
  return ok();
}

// Unadvises before dropping the connection point, and detaches the window and clears the site
// before dropping dispatch_. Then the host-owned window is destroyed.
void HostedControl::release() {
  if (eventPoint_) eventPoint_->Unadvise(eventCookie_);
  eventPoint_.reset();
  if (auto embedding = dispatch_.query<IControlEmbedding>(IID_IControlEmbedding)) {
    embedding->AttachWindow(0);
    embedding->SetSite(nullptr);
  }
  dispatch_.reset();
  window_.reset();
  attached_ = 0;
}

// Nothing changes when the control has no IControlEmbedding or the window's client area cannot be
// read. Otherwise any earlier window is detached and the host's own window destroyed. The extent,
// in HIMETRIC from the client size, is set before attaching. attached_ is recorded before
// AttachWindow reports its result.
bool HostedControl::attachToWindow(HWND window) {
  auto embedding = dispatch_.query<IControlEmbedding>(IID_IControlEmbedding);
  RECT client{};
  if (!embedding || !GetClientRect(window, &client)) return false;
  embedding->AttachWindow(0);
  window_.reset();
  attached_ = window;
  const SIZE extent{himetricFromPixels(client.right), himetricFromPixels(client.bottom)};
  embedding->SetExtent(&extent);
  return SUCCEEDED(embedding->AttachWindow(window));
}

void HostedControl::setEventListener(std::function<void(const ControlEvent&)> listener) {
  if (sink_) sink_->listener = std::move(listener);
}

// Detaches from any caller's window and owns a new headless one. If that window cannot be made, 0
// is returned and the control stays detached.
HWND HostedControl::showInWindow(int width, int height) {
  auto embedding = dispatch_.query<IControlEmbedding>(IID_IControlEmbedding);
  if (!embedding) return 0;
  embedding->AttachWindow(0);
  attached_ = 0;
  window_.reset(QuorlinCreateHeadlessWindow(width, height));
  if (!window_) return 0;
  const SIZE extent{himetricFromPixels(width), himetricFromPixels(height)};
  embedding->SetExtent(&extent);
  embedding->AttachWindow(window_.get());
  return window_.get();
}

// Copied into a std::string because a string_view need not end in a null character. A single name
// is looked up with IID_NULL and locale 0. Any failure gives DISPID_UNKNOWN.
DISPID HostedControl::dispid(std::string_view name) const {
  if (!dispatch_) return DISPID_UNKNOWN;
  const std::string text(name);
  const char* names[] = {text.c_str()};
  DISPID id = DISPID_UNKNOWN;
  return SUCCEEDED(dispatch_->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) ? id : DISPID_UNKNOWN;
}

// `lastFirst` must already be in DISPPARAMS order. A property put passes one named argument,
// DISPID_PROPERTYPUT, as automation requires for puts. lastError_ is cleared first, so it
// describes only this call.
HRESULT HostedControl::invoke(std::string_view name, WORD flags, std::vector<Variant> lastFirst,
                              Variant* result) {
  lastError_.clear();
  const DISPID id = dispid(name);
  if (id == DISPID_UNKNOWN) {
    lastError_ = "no member named " + std::string(name);
    return DISP_E_UNKNOWNNAME;
  }
  std::vector<VARIANT> arguments(lastFirst.begin(), lastFirst.end());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{arguments.data(), flags == DISPATCH_PROPERTYPUT ? &putId : nullptr,
                    static_cast<UINT>(arguments.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  EXCEPINFO exception{};
  UINT argumentError = 0;
  Variant returned;
  // The result goes into a local first, so a failed call leaves *result untouched.
  HRESULT status = dispatch_->Invoke(id, IID_NULL, 0, flags, &params, &returned, &exception, &argumentError);
  // An automation exception is reported by the control's own scode in place of DISP_E_EXCEPTION,
  // with its description kept for lastErrorDescription.
  if (status == DISP_E_EXCEPTION) {
    status = exception.scode;
    if (exception.bstrDescription) lastError_ = exception.bstrDescription;
  }
  // The EXCEPINFO strings belong to the caller and are freed on every path. SysFreeString does
  // nothing for a null string.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  if (SUCCEEDED(status) && result) *result = std::move(returned);
  return status;
}

HRESULT HostedControl::get(std::string_view name, Variant& value) {
  return invoke(name, DISPATCH_PROPERTYGET, {}, &value);
}

// Throws on failure, giving the HRESULT as an unsigned decimal followed by any automation
// description.
Variant HostedControl::get(std::string_view name) {
  Variant value;
  const HRESULT status = get(name, value);
  if (FAILED(status))
    throw std::runtime_error("reading " + std::string(name) + " failed with " +
                             std::to_string(static_cast<uint32_t>(status)) + " " + lastError_);
  return value;
}

HRESULT HostedControl::put(std::string_view name, const Variant& value) {
  return invoke(name, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

// Reverses the list, so arguments written in declared order reach Invoke last-first: call("f", {a,
// b}) passes rgvarg {b, a}.
HRESULT HostedControl::call(std::string_view name, std::initializer_list<Variant> arguments,
                            Variant* result) {
  std::vector<Variant> lastFirst(arguments.begin(), arguments.end());
  std::reverse(lastFirst.begin(), lastFirst.end());
  return invoke(name, DISPATCH_METHOD, std::move(lastFirst), result);
}

// sink_ exists on every host that create or adopt returned, because attach makes it before
// anything can fail after the dispatch check.
const std::vector<ControlEvent>& HostedControl::events() const { return sink_->received; }

void HostedControl::clearEvents() { sink_->received.clear(); }

HRESULT HostedControl::initNew() {
  auto persist = dispatch_.query<IPersistStreamInit>(IID_IPersistStreamInit);
  return persist ? persist->InitNew() : E_NOINTERFACE;
}

// IsDirty returns S_OK for dirty and S_FALSE for clean, so only S_OK counts.
bool HostedControl::isDirty() {
  auto persist = dispatch_.query<IPersistStreamInit>(IID_IPersistStreamInit);
  return persist && persist->IsDirty() == S_OK;
}

// The stream sits on a growable HGLOBAL that is freed with the stream. The byte count comes from
// Stat's cbSize, not from the memory block, which may be larger. An empty saved state returns an
// empty vector without locking the block.
Expected<std::vector<uint8_t>> HostedControl::saveToStream(bool clearDirty) {
  auto persist = dispatch_.query<IPersistStreamInit>(IID_IPersistStreamInit);
  if (!persist) return fail(ErrorKind::Malformed, "the control cannot be saved to a stream");
  ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(0, TRUE, stream.put()))) return fail(ErrorKind::OutOfMemory, "no memory for a stream");
  if (FAILED(persist->Save(stream.get(), clearDirty ? TRUE : FALSE))) return fail(ErrorKind::InputOutput, "the control did not save");
  STATSTG statistics{};
  HGLOBAL block = 0;
  stream->Stat(&statistics, 0);
  GetHGlobalFromStream(stream.get(), &block);
  std::vector<uint8_t> bytes(static_cast<size_t>(statistics.cbSize));
  if (!bytes.empty()) {
    GlobalLockGuard locked(block);
    if (!locked || locked.size() < bytes.size()) return fail(ErrorKind::InputOutput, "the saved stream cannot be read");
    std::memcpy(bytes.data(), locked.data(), bytes.size());
  }
  return bytes;
}

// Seeks back to the start after writing, because Load reads from the stream's current position.
// Empty bytes pass an empty stream to Load.
HRESULT HostedControl::loadFromStream(const std::vector<uint8_t>& bytes) {
  auto persist = dispatch_.query<IPersistStreamInit>(IID_IPersistStreamInit);
  if (!persist) return E_NOINTERFACE;
  ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(0, TRUE, stream.put()))) return E_OUTOFMEMORY;
  ULONG written = 0;
  if (!bytes.empty() &&
      FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)))
    return E_OUTOFMEMORY;
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  return persist->Load(stream.get());
}

Expected<ComPtr<com::MemoryPropertyBag>> HostedControl::saveToBag(bool clearDirty) {
  auto persist = dispatch_.query<IPersistPropertyBag>(IID_IPersistPropertyBag);
  if (!persist) return fail(ErrorKind::Malformed, "the control cannot be saved to a property bag");
  auto bag = com::MemoryPropertyBag::create();
  // The third argument asks the control to save all its properties, not only the changed ones.
  if (FAILED(persist->Save(bag.get(), clearDirty ? TRUE : FALSE, TRUE))) return fail(ErrorKind::InputOutput, "the control did not save");
  return bag;
}

HRESULT HostedControl::loadFromBag(IPropertyBag* bag) {
  auto persist = dispatch_.query<IPersistPropertyBag>(IID_IPersistPropertyBag);
  // Loads with no error log.
  return persist ? persist->Load(bag, nullptr) : E_NOINTERFACE;
}

}  // namespace quorlin::control
