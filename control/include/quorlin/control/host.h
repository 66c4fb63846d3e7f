// Hosting the viewer control, as a container does: create it through the
// control module's class factory, give it a site and a window, get and set
// its properties and call its methods through dispatch by name, receive its
// events in order, and save and load its persisted state.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorlin/filters/expected.h"
#include "quorlin/platform/framework.h"
#include "quorlin/platform/oleauto.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::control {

struct ControlEvent {
  DISPID id;
  std::string name;
  std::vector<com::Variant> arguments;  // in declared order
};

struct HostOptions {
  // Where libquorlin.so is; empty: the runtime's own folder.
  std::string moduleFolder;
  // The ambient colours the host offers; unset: it offers none.
  std::optional<OLE_COLOR> ambientBackColor;
  std::optional<OLE_COLOR> ambientForeColor;
};

// The control module a host uses by default: libquorlin.so in the runtime's
// own folder (build/lib, or lib/quorlin when installed).
std::string defaultControlModule();

class HostedControl {
 public:
  // Loads the control module, creates a control through its class factory,
  // gives it the host's site, advises the host's event sink and runs InitNew.
  static Expected<std::unique_ptr<HostedControl>> create(const HostOptions& options = {});
  // Hosts a control object made some other way (a test's control core).
  static Expected<std::unique_ptr<HostedControl>> adopt(com::ComPtr<IUnknown> control,
                                                        const HostOptions& options = {});
  ~HostedControl();
  HostedControl(const HostedControl&) = delete;
  HostedControl& operator=(const HostedControl&) = delete;

  // A headless window of this client size, owned by the host, attached to
  // the control; the control's extent follows the size.
  HWND showInWindow(int width, int height);
  // Attaches the control to a window that the caller made and keeps alive
  // until release() (a Qt window, say); the extent follows its client size.
  bool attachToWindow(HWND window);
  HWND window() const { return window_ ? window_.get() : attached_; }
  // Events go to `listener` as they are fired instead of into events().
  void setEventListener(std::function<void(const ControlEvent&)> listener);

  // DISPID_UNKNOWN when the control has no member of that name.
  DISPID dispid(std::string_view name) const;
  // Each returns the call's HRESULT; for an automation error, the error's
  // own code (EXCEPINFO::scode), with its description in lastErrorDescription.
  HRESULT get(std::string_view name, com::Variant& value);
  HRESULT put(std::string_view name, const com::Variant& value);
  HRESULT call(std::string_view name, std::initializer_list<com::Variant> arguments = {},
               com::Variant* result = nullptr);
  // The value, or std::runtime_error naming the property and the failure.
  com::Variant get(std::string_view name);
  const std::string& lastErrorDescription() const { return lastError_; }

  const std::vector<ControlEvent>& events() const;
  void clearEvents();

  HRESULT initNew();
  Expected<std::vector<uint8_t>> saveToStream(bool clearDirty = true);
  HRESULT loadFromStream(const std::vector<uint8_t>& bytes);
  Expected<com::ComPtr<com::MemoryPropertyBag>> saveToBag(bool clearDirty = true);
  HRESULT loadFromBag(IPropertyBag* bag);
  bool isDirty();

  IDispatch* dispatch() const { return dispatch_.get(); }
  // Lets go of the control now: unless someone else holds it, it is destroyed.
  void release();

 private:
  class Site;
  class EventSink;

  HostedControl();
  Status attach(com::ComPtr<IUnknown> control, const HostOptions& options);
  HRESULT invoke(std::string_view name, WORD flags, std::vector<com::Variant> lastFirst,
                 com::Variant* result);

  UniqueModule module_;  // declared first: the module outlives every object it made
  com::ComPtr<IDispatch> dispatch_;
  com::ComPtr<IConnectionPoint> eventPoint_;
  DWORD eventCookie_ = 0;
  com::ComPtr<EventSink> sink_;
  com::ComPtr<Site> site_;
  UniqueHandle<DestroyWindow> window_;
  HWND attached_ = 0;  // a window of the caller's
  std::string lastError_;
};

}  // namespace quorlin::control
