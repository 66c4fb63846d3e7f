// The framework's side of an in-process server module: the module's count
// of live objects and locks, class factories that make a new object for
// every request and write or remove their class's registry entries, and the
// helpers that write a control's, a property page's and a type library's
// entries under HKEY_CLASSES_ROOT.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "quorlin/platform/activation.h"
#include "quorlin/platform/typelib.h"

namespace quorlin::framework {

// A server module's live objects and locks, from which its DllCanUnloadNow
// answers: the module may go only when there are none. A release or unlock
// without its match is refused rather than counted below zero.
class QUORLIN_EXPORT ServerLocks {
 public:
  // A live object, or a reference a client holds to one of the factories.
  void AddObject() { ++objects_; }
  bool ReleaseObject() { return decrement(objects_); }
  // The factories' LockServer.
  void Lock() { ++locks_; }
  bool Unlock() { return decrement(locks_); }
  bool CanUnloadNow() const { return objects_.load() == 0 && locks_.load() == 0; }

 private:
  static bool decrement(std::atomic<long>& count);

  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

// An object of class `T` made by a server's factory: it holds a lock on its
// module from construction to destruction. `T` is destroyed by its Release.
template <class T>
class ServedObject final : public T {
 public:
  template <class... Args>
  explicit ServedObject(ServerLocks& locks, Args&&... args)
      : T(std::forward<Args>(args)...), locks_(locks) {
    locks_.AddObject();
  }

 private:
  ~ServedObject() override { locks_.ReleaseObject(); }
  ServerLocks& locks_;
};

// One class's factory, alive as long as its module. A reference a client
// holds to it keeps the module loaded as a live object does.
class QUORLIN_EXPORT COleObjectFactory : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // A new object for every request; no aggregation.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  // The module that owns the factory destroys it at unload.
  virtual ~COleObjectFactory() = default;
  COleObjectFactory(const COleObjectFactory&) = delete;
  COleObjectFactory& operator=(const COleObjectFactory&) = delete;

  const CLSID& ClassId() const { return clsid_; }
  const char* ProgId() const { return progId_; }
  // Writes (registering) or removes the class's registry entries; false
  // when that failed.
  virtual bool UpdateRegistry(bool registering) = 0;

 protected:
  COleObjectFactory(ServerLocks& locks, const CLSID& clsid, const char* progId)
      : locks_(locks), clsid_(clsid), progId_(progId) {}

  // A new object with one reference for the caller.
  virtual HRESULT CreateObject(IUnknown** object) = 0;
  ServerLocks& Locks() const { return locks_; }

 private:
  ServerLocks& locks_;
  const CLSID clsid_;
  const char* progId_;
};

// ---- registration helpers ----

// Flags of a control class: an Insertable key, and the apartment threading model.
constexpr int afxRegInsertable = 0x1;
constexpr int afxRegApartmentThreading = 0x2;

// What a control class registers. `module` is the server module: its path
// is the server's, its string `typeNameId` the type name (the CLSID in
// braces when that string does not load).
struct ControlClassRegistration {
  HMODULE module = 0;
  CLSID clsid{};
  const char* progId = nullptr;
  UINT typeNameId = 0;
  UINT bitmapId = 0;
  int flags = 0;
  DWORD miscStatus = 0;
  GUID libid{};
  WORD majorVersion = 0;
  WORD minorVersion = 0;
};

// The ProgID key with its CLSID (and Insertable), and the CLSID key with its
// ProgID, InprocServer32 (and ThreadingModel), ToolboxBitmap32, MiscStatus,
// Control, TypeLib, Version (and Insertable) keys.
QUORLIN_EXPORT bool RegisterControlClass(const ControlClassRegistration& registration);
// The CLSID key with the type name and InprocServer32, no threading model.
QUORLIN_EXPORT bool RegisterPropertyPageClass(HMODULE module, const CLSID& clsid, UINT typeNameId);
// Removes the CLSID key and the ProgID key (when given) with all below
// them. What is already missing counts as removed.
QUORLIN_EXPORT bool UnregisterClass(const CLSID& clsid, const char* progId);
// Registers the type library the module embeds, with the module's folder as
// its help folder.
QUORLIN_EXPORT bool RegisterTypeLib(HMODULE module);
QUORLIN_EXPORT bool UnregisterTypeLib(const GUID& libid, WORD majorVersion, WORD minorVersion);

// The module's file, or empty.
QUORLIN_EXPORT std::string ModulePath(HMODULE module);

}  // namespace quorlin::framework
