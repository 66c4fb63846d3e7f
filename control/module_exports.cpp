// The control module's entry points: the class factory of the control and
// the module's count of live objects and locks. The only extern "C" file.
#include <atomic>
#include <new>
#include <optional>
#include <string>

#include "engine_binding.h"
#include "quorlin/platform/module_exports.h"
#include "quorlin/platform/module_folder.h"
#include "quorlin_ctrl.h"

extern "C" QUORLIN_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);

namespace quorlin::control {
namespace {

// The module's shared data: what DllCanUnloadNow answers from.
class ServerModule {
 public:
  void lock() { ++locks_; }
  void unlock() { --locks_; }
  bool inUse() const { return locks_ != 0; }

 private:
  std::atomic<long> locks_{0};
};

ServerModule& server() {
  static ServerModule module;
  return module;
}

// A control made by the factory: it holds the module while it lives.
class ServedControl final : public CQuorlinCtrl {
 public:
  explicit ServedControl(ControlBindings bindings) : CQuorlinCtrl(std::move(bindings)) {
    server().lock();
  }

 private:
  ~ServedControl() override { server().unlock(); }
};

Expected<ControlBindings> bindModules() {
  ControlBindings bindings;
  bindings.moduleAddress = reinterpret_cast<const void*>(&DllGetClassObject);
  const std::optional<std::string> folder = platform::moduleFolderOf(bindings.moduleAddress);
  if (!folder) return fail("cannot find the control module's folder");
  auto engine = bindEngine(*folder);
  if (!engine) return engine.error();
  auto hook = bindHook(*folder);
  if (!hook) return hook.error();
  bindings.engine = std::move(*engine);
  bindings.hook = std::move(*hook);
  return bindings;
}

// One factory for the module's life; its references are locks on the module.
class ControlFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override {
    server().lock();
    return 2;
  }
  ULONG Release() override {
    server().unlock();
    return 1;
  }

  // The engine and the customisation library are bound for each control; a
  // control cannot be made without them.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      auto bindings = bindModules();
      if (!bindings) return E_FAIL;
      auto* control = new ServedControl(std::move(*bindings));
      const HRESULT result = control->QueryInterface(iid, object);
      control->Release();
      return result;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) server().lock();
    else server().unlock();
    return S_OK;
  }
};

ControlFactory& controlFactory() {
  static ControlFactory factory;
  return factory;
}

}  // namespace
}  // namespace quorlin::control

using namespace quorlin::control;

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_Quorlin)) return CLASS_E_CLASSNOTAVAILABLE;
  return controlFactory().QueryInterface(iid, object);
}

// S_OK when no control and no lock holds the module.
QUORLIN_EXPORT HRESULT WINAPI DllCanUnloadNow() { return server().inUse() ? S_FALSE : S_OK; }

// QUORLINLib, for hosts and registration.
QUORLIN_EXPORT const quorlin::com::TypeLibrary* WINAPI QuorlinGetTypeLibrary() {
  return &quorlinTypeLibrary();
}

}  // extern "C"

QUORLIN_ORDINAL_TABLE({1, "DllCanUnloadNow"}, {2, "DllGetClassObject"});
