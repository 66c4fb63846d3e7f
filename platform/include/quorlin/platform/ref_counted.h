// The reference count and QueryInterface that most of the runtime's objects
// share: an object names the interfaces it implements, each with the IIDs
// that reach it, and gets AddRef, Release and QueryInterface from them.
#pragma once

#include "quorlin/platform/com.h"

namespace quorlin::com {

// An interface an object implements and the IIDs QueryInterface answers with it.
template <class Interface, IID... Iids>
struct Offers {
  using Type = Interface;
  static constexpr bool answers(REFIID iid) { return ((iid == Iids) || ...); }
};

// An object implementing the interfaces of `First` and `Rest` (each an
// Offers), made with one reference for its maker and destroyed by its last
// Release. IID_IUnknown reaches the first interface, so that the object has
// one identity. The count is not atomic: an object is used from the thread
// that made it, as the runtime's objects are.
template <class First, class... Rest>
class RefCounted : public First::Type, public Rest::Type... {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = find(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 private:
  void* find(REFIID iid) {
    if (iid == IID_IUnknown || First::answers(iid)) return static_cast<typename First::Type*>(this);
    void* found = nullptr;
    (void)((Rest::answers(iid) && (found = static_cast<typename Rest::Type*>(this))) || ...);
    return found;
  }

  ULONG references_ = 1;
};

}  // namespace quorlin::com
