// The control module's entry points, the only extern "C" file: the four
// server exports at ordinals 1 to 4, and the embedded type library.
#include "quorlin/platform/module_exports.h"
#include "quorlin/platform/typelib.h"
#include "server_module.h"
#include "quorlin/control/type_library.h"

using quorlin::control::ServerModule;

extern "C" {

// S_OK when no control, page, factory reference or lock holds the module.
QUORLIN_EXPORT HRESULT WINAPI DllCanUnloadNow() {
  return ServerModule::instance().CanUnloadNow() ? S_OK : S_FALSE;
}

QUORLIN_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return ServerModule::instance().GetClassObject(clsid, iid, object);
}

QUORLIN_EXPORT HRESULT WINAPI DllRegisterServer() { return ServerModule::instance().Register(); }

QUORLIN_EXPORT HRESULT WINAPI DllUnregisterServer() {
  return ServerModule::instance().Unregister();
}

// QUORLINLib, the module's type library.
QUORLIN_EXPORT const quorlin::com::TypeLibrary* WINAPI QuorlinGetTypeLibrary() {
  return &quorlin::control::quorlinTypeLibrary();
}

}  // extern "C"

QUORLIN_ORDINAL_TABLE({1, "DllCanUnloadNow"}, {2, "DllGetClassObject"}, {3, "DllRegisterServer"},
                      {4, "DllUnregisterServer"});
