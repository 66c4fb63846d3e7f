// The control module's class factories and self-registration.
#include "server_module.h"

#include "component_categories.h"
#include "module_resources.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/module_folder.h"
#include "quorlin/platform/registry.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin_ctrl.h"
#include "quorlin_prop_page.h"

namespace quorlin::control {
namespace {

using framework::COleObjectFactory;
using framework::ServedObject;
using framework::ServerLocks;

// The control's ProgID is also named when its class is unregistered, while the page is
// unregistered by class ID alone.
constexpr const char* CONTROL_PROG_ID = "QUORLIN.QuorlinCtrl.1";
constexpr const char* PAGE_PROG_ID = "QUORLIN.QuorlinPropPage.1";

// An address inside this module, which names the module.
const void* moduleAddress() { return reinterpret_cast<const void*>(&moduleAddress); }

// Gives the handle of the module that contains moduleAddress, looked up by address; when the
// lookup fails the handle stays 0, which ServerModule::Register tests before using it.
UniqueModule thisModule() {
  HMODULE module = 0;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     static_cast<const char*>(moduleAddress()), &module);
  return UniqueModule(module);
}

// The engine and the customisation library beside the module, for one control.
Expected<ControlBindings> bindModules() {
  ControlBindings bindings;
  bindings.moduleAddress = moduleAddress();
  const std::optional<std::string> folder = platform::moduleFolderOf(bindings.moduleAddress);
  if (!folder) return fail("cannot find the control module's folder");
  auto engine = bindEngine(*folder);
  if (!engine) return engine.error();
  auto hook = bindHook(*folder);
  if (!hook) return hook.error();
  // Moved in only once both binds have succeeded, so no half-filled bindings leave this function.
  bindings.engine = std::move(*engine);
  bindings.hook = std::move(*hook);
  return bindings;
}

// Membership of a category: created with its description, then the class
// named as implementing it. Failures are not reported.
void joinCategory(const CATID& catid, const char* description) {
  // The class joins the category only when the category could be created, and either failure is
  // dropped.
  if (SUCCEEDED(CreateComponentCategory(catid, description)))
    RegisterCLSIDInCategory(CLSID_Quorlin, catid);
}

// Each control object it makes gets freshly bound modules from bindModules.
class ControlFactory final : public COleObjectFactory {
 public:
  explicit ControlFactory(ServerLocks& locks)
      : COleObjectFactory(locks, CLSID_Quorlin, CONTROL_PROG_ID) {}

  bool UpdateRegistry(bool registering) override {
    return registering ? Register() : Unregister();
  }

 protected:
  // The engine and the customisation library are bound for each control; a
  // control cannot be made without them.
  HRESULT CreateObject(IUnknown** object) override {
    // A missing folder, engine or hook ends here; its error text is dropped and the host sees only
    // E_FAIL.
    auto bindings = bindModules();
    if (!bindings) return E_FAIL;
    *object = static_cast<IDispatch*>(new ServedObject<CQuorlinCtrl>(Locks(), std::move(*bindings)));
    return S_OK;
  }

 private:
  bool Register() {
    const UniqueModule module = thisModule();
    framework::ControlClassRegistration registration;
    registration.module = module.get();
    registration.clsid = CLSID_Quorlin;
    registration.progId = CONTROL_PROG_ID;
    registration.typeNameId = IDS_QUORLIN;
    registration.bitmapId = IDB_QUORLIN;
    // The misc status registered here is the same constant that GetMiscStatus returns to hosts.
    registration.flags = framework::afxRegInsertable | framework::afxRegApartmentThreading;
    registration.miscStatus = QUORLIN_MISC_STATUS;
    // Type library 1.0 under this LIBID, the same one that GetTypeLib loads and
    // ServerModule::Unregister removes.
    registration.libid = LIBID_QUORLINLib;
    registration.majorVersion = 1;
    registration.minorVersion = 0;
    const bool registered = framework::RegisterControlClass(registration);
    // Category memberships are attempted even when the class registration failed, and they never
    // change the result.
    joinCategory(CATID_SafeForScripting, SAFE_FOR_SCRIPTING_DESCRIPTION);
    joinCategory(CATID_SafeForInitializing, SAFE_FOR_INITIALIZING_DESCRIPTION);
    return registered;
  }

  // The class entries, then the memberships: initialising first, and
  // scripting only when that went; a failed membership removal fails the whole.
  bool Unregister() {
    const bool removed = framework::UnregisterClass(CLSID_Quorlin, CONTROL_PROG_ID);
    HRESULT left = UnRegisterCLSIDInCategory(CLSID_Quorlin, CATID_SafeForInitializing);
    if (SUCCEEDED(left)) left = UnRegisterCLSIDInCategory(CLSID_Quorlin, CATID_SafeForScripting);
    return SUCCEEDED(left) && removed;
  }
};

// Page objects need no bindings, only this module's address to read their caption.
class PropPageFactory final : public COleObjectFactory {
 public:
  explicit PropPageFactory(ServerLocks& locks)
      : COleObjectFactory(locks, CLSID_QuorlinPropPage, PAGE_PROG_ID) {}

  bool UpdateRegistry(bool registering) override {
    if (!registering) return framework::UnregisterClass(CLSID_QuorlinPropPage, nullptr);
    const UniqueModule module = thisModule();
    return framework::RegisterPropertyPageClass(module.get(), CLSID_QuorlinPropPage, IDS_QUORLIN_PPG);
  }

 protected:
  HRESULT CreateObject(IUnknown** object) override {
    *object = new ServedObject<CQuorlinPropPage>(Locks(), moduleAddress());
    return S_OK;
  }
};

}  // namespace

// A function-local static, built on first use and kept until the module unloads; both factories
// refer into its locks_.
ServerModule& ServerModule::instance() {
  static ServerModule module;
  return module;
}

// locks_ is declared before the factories, so it is built before they take a reference to it and
// destroyed after them.
ServerModule::ServerModule()
    : control_(std::make_unique<ControlFactory>(locks_)),
      page_(std::make_unique<PropPageFactory>(locks_)) {}

HRESULT ServerModule::GetClassObject(const CLSID& clsid, REFIID iid, void** object) {
  // The out pointer is nulled first, so a caller gets null along with CLASS_E_CLASSNOTAVAILABLE.
  if (!object) return E_POINTER;
  *object = nullptr;
  // The first factory whose class ID matches answers, and its QueryInterface decides whether iid
  // is supported.
  for (COleObjectFactory* factory : {control_.get(), page_.get()})
    if (factory->ClassId() == clsid) return factory->QueryInterface(iid, object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Every factory has its turn, also after one failed.
HRESULT ServerModule::UpdateRegistryAll(bool registering) {
  bool updated = true;
  // The call stands before && so an earlier failure cannot short-circuit it: if the control's
  // update fails, the page's update still runs and the result is SELFREG_E_CLASS.
  for (COleObjectFactory* factory : {control_.get(), page_.get()})
    updated = factory->UpdateRegistry(registering) && updated;
  return updated ? S_OK : SELFREG_E_CLASS;
}

HRESULT ServerModule::Register() {
  const platform::HiveLock hiveLock;
  const UniqueModule module = thisModule();
  // A missing handle or a failed type library registration stops before any class entry is
  // written.
  if (!module || !framework::RegisterTypeLib(module.get())) return SELFREG_E_TYPELIB;
  return UpdateRegistryAll(true);
}

HRESULT ServerModule::Unregister() {
  const platform::HiveLock hiveLock;
  // When the type library cannot be removed, no class entry or category membership is removed
  // either.
  if (!framework::UnregisterTypeLib(LIBID_QUORLINLib, 1, 0)) return SELFREG_E_TYPELIB;
  return UpdateRegistryAll(false);
}

}  // namespace quorlin::control
