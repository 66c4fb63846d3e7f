// Class factories of a server module and the module's lock count.
#include <new>

#include "quorlin/platform/object_factory.h"

namespace quorlin::framework {

bool ServerLocks::decrement(std::atomic<long>& count) {
  long now = count.load();
  while (now > 0)
    if (count.compare_exchange_weak(now, now - 1)) return true;
  return false;
}

HRESULT COleObjectFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

// The factory lives as long as its module; a reference held by a client
// keeps the module loaded.
ULONG COleObjectFactory::AddRef() {
  locks_.AddObject();
  return 2;
}

ULONG COleObjectFactory::Release() {
  locks_.ReleaseObject();
  return 1;
}

HRESULT COleObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* made = nullptr;
  try {
    const HRESULT created = CreateObject(&made);
    if (FAILED(created)) return created;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
  if (!made) return E_FAIL;
  const HRESULT answered = made->QueryInterface(iid, object);
  made->Release();
  return answered;
}

HRESULT COleObjectFactory::LockServer(BOOL lock) {
  if (lock) {
    locks_.Lock();
    return S_OK;
  }
  return locks_.Unlock() ? S_OK : E_UNEXPECTED;
}

}  // namespace quorlin::framework
