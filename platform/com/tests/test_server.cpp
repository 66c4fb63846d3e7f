// A small in-process server for the activation tests: one class whose
// objects count, a type library, a string table and version information.
#include "quorlin/platform/module_exports.h"
#include "quorlin/platform/object_factory.h"
#include "quorlin/platform/ref_counted.h"
#include "quorlin/platform/resources.h"
#include "test_server.h"

namespace {

using quorlin::framework::ServedObject;
using quorlin::framework::ServerLocks;

// A function-local static, so the factory and every served object share one instance, built on
// first use; DllCanUnloadNow asks this same instance.
ServerLocks& locks() {
  static ServerLocks serverLocks;
  return serverLocks;
}

class Counter : public quorlin::com::RefCounted<quorlin::com::Offers<ITestCounter, IID_ITestCounter>> {
 public:
  // Counts the calls made on this one object, so the first call returns 1.
  LONG Next() override { return ++calls_; }

 protected:
  // Protected so that the object is destroyed only through its reference count and cannot be
  // deleted from outside.
  virtual ~Counter() = default;

 private:
  LONG calls_ = 0;
};

class CounterFactory final : public quorlin::framework::COleObjectFactory {
 public:
  CounterFactory() : COleObjectFactory(locks(), CLSID_TestCounter, "Test.Counter.1") {}
  // This server writes no registry entries of its own.
  bool UpdateRegistry(bool) override { return false; }

 protected:
  // Each new object is tied to the shared locks, which are the ones DllCanUnloadNow consults.
  HRESULT CreateObject(IUnknown** object) override {
    *object = new ServedObject<Counter>(locks());
    return S_OK;
  }
};

constexpr quorlin::com::TypeLibMember MEMBERS[] = {
    {1, "Next", quorlin::com::MemberKind::Method, VT_I4, "long", "Counts one more"}};
constexpr quorlin::com::TypeLibInterface INTERFACES[] = {
    {"ITestCounter", IID_ITestCounter, "Counter interface", MEMBERS}};
// Version 2.1 is the one that the type library tests register and look up.
constexpr quorlin::com::TypeLibrary LIBRARY{"TestCounterLib", LIBID_TestCounterLib, 2, 1,
                                             "Test counter library", nullptr, INTERFACES, {}, {}};

constexpr VS_FIXEDFILEINFO FIXED{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 0x00020003, 0x00040005,
                                  0x00020003, 0x00040005, 0x3F, 0, VOS_UNKNOWN, VFT_DLL, 0, 0, 0};
QUORLIN_VERSION_RESOURCE(VERSION, quorlin::platform::makeVersionResource(
                                       FIXED, "CompanyName\0" "Tests\0"
                                               "FileVersion\0" "2.3.4.5\0"));

}  // namespace

extern "C" {

QUORLIN_EXPORT HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  // One factory for the whole life of the module, made on the first request.
  static CounterFactory factory;
  if (!object) return E_POINTER;
  *object = nullptr;
  // The out pointer is cleared before the class is checked, so a caller sees null on
  // CLASS_E_CLASSNOTAVAILABLE.
  if (!(clsid == CLSID_TestCounter)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

QUORLIN_EXPORT HRESULT WINAPI DllCanUnloadNow() { return locks().CanUnloadNow() ? S_OK : S_FALSE; }

// Hands out the static LIBRARY, so the pointer stays valid for as long as this module is loaded.
QUORLIN_EXPORT const quorlin::com::TypeLibrary* WINAPI QuorlinGetTypeLibrary() { return &LIBRARY; }

}  // extern "C"

QUORLIN_STRING_TABLE({1, "Test Counter"}, {7, "Seven"});
