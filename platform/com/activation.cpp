// Activation: the class objects a process offers, the runtime's own classes,
// and in-process servers loaded from the hive's InprocServer32 entries. The
// table of offered objects and loaded servers is process-wide, as the
// servers themselves are, and locked.
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "quorlin/platform/activation.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/registry.h"
#include "quorlin/platform/unique_handles.h"
#include "runtime_classes.h"

namespace quorlin::com {
namespace {

using DllGetClassObjectProc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowProc = HRESULT(WINAPI*)();

// Gives the path the loader reports, or an empty string when the call fails or the path fills the
// whole buffer. Servers are compared by this path rather than by registry text, so two spellings
// of one file count once.
std::string modulePath(HMODULE module) {
  char path[PATH_MAX];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// Holds two lists under one mutex: objects offered by cookie and servers loaded by path.
class ClassTable {
 public:
  // Never destroyed: servers still loaded at exit stay loaded until the
  // process ends, instead of being unloaded after the handle table is gone.
  static ClassTable& instance() {
    static ClassTable* const table = new ClassTable;
    return *table;
  }

  HRESULT offer(REFCLSID clsid, IUnknown* object, DWORD* cookie) {
    std::lock_guard lock(mutex_);
    // The cookie wraps to 0 only after every other DWORD has been handed out. From then on offers
    // are refused, so 0, which CoRegisterClassObject writes on failure, is never a cookie.
    if (nextCookie_ == 0) return E_OUTOFMEMORY;
    offered_.push_back({nextCookie_, clsid, ComPtr<IUnknown>::share(object)});
    *cookie = nextCookie_++;
    return S_OK;
  }

  HRESULT revoke(DWORD cookie) {
    // Declared before the lock, so it is destroyed after the lock is let go. The object's release
    // code then runs without the mutex.
    ComPtr<IUnknown> released;  // let go of outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = offered_.begin(); it != offered_.end(); ++it)
      if (it->cookie == cookie) {
        released = std::move(it->object);
        offered_.erase(it);
        return S_OK;
      }
    return CO_E_OBJNOTREG;
  }

  // The latest object offered for `clsid`.
  ComPtr<IUnknown> offered(REFCLSID clsid) {
    std::lock_guard lock(mutex_);
    // Searches from the back, so the latest offer wins. With cookies 1 and 2 for one clsid, 2 is
    // found; after 2 is revoked, 1 is found again.
    for (auto it = offered_.rbegin(); it != offered_.rend(); ++it)
      if (it->clsid == clsid) return it->object;
    return nullptr;
  }

  // The server at `path`, loaded now unless it already is; its DllGetClassObject.
  HRESULT serverEntry(const std::string& path, DllGetClassObjectProc& getClassObject) {
    // Loading happens before the lock is taken, so a server's load code never runs under the
    // mutex.
    UniqueModule module(LoadLibraryA(path.c_str()));
    if (!module) return CO_E_DLLNOTFOUND;
    getClassObject = reinterpret_cast<DllGetClassObjectProc>(
        GetProcAddress(module.get(), "DllGetClassObject"));
    if (!getClassObject) return CO_E_ERRORINDLL;
    const std::string loadedPath = modulePath(module.get());
    std::lock_guard lock(mutex_);
    for (const Server& server : servers_)
      if (server.path == loadedPath) return S_OK;  // `module` was a second reference
    // The table keeps this reference, so the server stays loaded until freeUnused drops it.
    servers_.push_back({loadedPath, std::move(module)});
    return S_OK;
  }

  void freeUnused() {
    std::vector<UniqueModule> unloading;  // freed outside the lock
    {
      std::lock_guard lock(mutex_);
      for (auto it = servers_.begin(); it != servers_.end();) {
        auto canUnload = reinterpret_cast<DllCanUnloadNowProc>(
            GetProcAddress(it->module.get(), "DllCanUnloadNow"));
        // Only a server that exports DllCanUnloadNow and answers S_OK is unloaded; any other stays
        // loaded until the process ends.
        if (canUnload && canUnload() == S_OK) {
          unloading.push_back(std::move(it->module));
          it = servers_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

 private:
  struct Offered {
    DWORD cookie;
    CLSID clsid;
    ComPtr<IUnknown> object;
  };
  struct Server {
    std::string path;
    UniqueModule module;
  };

  std::mutex mutex_;
  std::vector<Offered> offered_;
  std::vector<Server> servers_;
  DWORD nextCookie_ = 1;
};

// The module the hive names for `clsid`; REGDB_E_CLASSNOTREG when it names none.
HRESULT inprocServerPath(REFCLSID clsid, std::string& path) {
  // Reads the text at CLSID\{guid}\InprocServer32; an empty text counts as no server.
  const auto text = platform::registryText(HKEY_CLASSES_ROOT,
                                           "CLSID\\" + guidText(clsid) + "\\InprocServer32");
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  path = *text;
  return S_OK;
}

}  // namespace
}  // namespace quorlin::com

using namespace quorlin::com;

extern "C" {

// Writes GUID_NULL first, so every failure leaves a defined CLSID. The CLSID text under
// ProgID\CLSID is parsed by CLSIDFromString.
HRESULT WINAPI CLSIDFromProgID(const char* progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  if (!*progId) return CO_E_CLASSSTRING;
  const auto text =
      quorlin::platform::registryText(HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID");
  if (!text) return CO_E_CLASSSTRING;
  return CLSIDFromString(text->c_str(), clsid);
}

// Only in-process requests are served. Lookup goes to offered objects first, then the runtime's
// own classes, then the hive, so a registered object overrides both of the others for its clsid.
HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  if (auto offered = ClassTable::instance().offered(clsid))
    return offered->QueryInterface(iid, object);
  if (IClassFactory* own = runtimeClassFactory(clsid)) return own->QueryInterface(iid, object);
  std::string path;
  if (const HRESULT found = inprocServerPath(clsid, path); FAILED(found)) return found;
  DllGetClassObjectProc getClassObject = nullptr;
  const HRESULT loaded = ClassTable::instance().serverEntry(path, getClassObject);
  if (FAILED(loaded)) return loaded;
  // Called without the table's lock held.
  return getClassObject(clsid, iid, object);
}

// Always goes through the class's IClassFactory; the factory decides whether it accepts `outer`.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  const HRESULT found =
      CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.putVoid());
  if (FAILED(found)) return found;
  return factory->CreateInstance(outer, iid, object);
}

void WINAPI CoFreeUnusedLibraries() { ClassTable::instance().freeUnused(); }

HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD,
                                     DWORD* cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  *cookie = 0;
  // The cookie stays 0 when a non-in-process registration is refused.
  if (!(context & CLSCTX_INPROC_SERVER)) return E_INVALIDARG;
  return ClassTable::instance().offer(clsid, factory, cookie);
}

HRESULT WINAPI CoRevokeClassObject(DWORD cookie) { return ClassTable::instance().revoke(cookie); }

// A request for zero bytes asks malloc for 1, so a successful call never returns null.
void* WINAPI CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }

void WINAPI CoTaskMemFree(void* block) { std::free(block); }

}  // extern "C"
