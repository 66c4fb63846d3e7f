// COlePropertyPage: identity, the edited objects and the page's caption.
#include "quorlin/platform/property_page.h"

#include <cstring>

namespace quorlin::framework {

HRESULT COlePropertyPage::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (!(iid == IID_IUnknown || iid == IID_IPropertyPage)) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = static_cast<IPropertyPage*>(this);
  AddRef();
  return S_OK;
}

ULONG COlePropertyPage::AddRef() { return ++references_; }

ULONG COlePropertyPage::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT COlePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count && !objects) return E_POINTER;
  std::vector<com::ComPtr<IDispatch>> dispatches;
  for (ULONG i = 0; i < count; ++i) {
    if (!objects[i]) return E_POINTER;
    com::ComPtr<IDispatch> dispatch;
    if (FAILED(objects[i]->QueryInterface(IID_IDispatch, dispatch.putVoid()))) return E_NOINTERFACE;
    dispatches.push_back(std::move(dispatch));
  }
  objects_ = std::move(dispatches);
  return S_OK;
}

HRESULT COlePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  info->pszTitle = static_cast<char*>(CoTaskMemAlloc(caption_.size() + 1));
  if (!info->pszTitle) return E_OUTOFMEMORY;
  std::memcpy(info->pszTitle, caption_.c_str(), caption_.size() + 1);
  return S_OK;
}

}  // namespace quorlin::framework
