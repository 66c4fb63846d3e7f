// COlePropertyPage: identity, the edited objects and the page's caption.
#include "quorlin/platform/property_page.h"

#include <cstring>

namespace quorlin::framework {

// The new list is built in a local vector and moved into objects_ only after every entry answers
// IDispatch. So a null entry (E_POINTER) or one without IDispatch (E_NOINTERFACE) returns early
// and leaves the previous objects in place. A count of zero, even with a null array, empties the
// list.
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

// pszTitle is allocated with CoTaskMemAlloc for the caller to free with CoTaskMemFree. The copy
// includes the terminating NUL, so an empty caption still yields a one-byte string. No other field
// of info is written here.
HRESULT COlePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  info->pszTitle = static_cast<char*>(CoTaskMemAlloc(caption_.size() + 1));
  if (!info->pszTitle) return E_OUTOFMEMORY;
  std::memcpy(info->pszTitle, caption_.c_str(), caption_.size() + 1);
  return S_OK;
}

}  // namespace quorlin::framework

namespace quorlin::framework {
namespace {

// Resolves the name to a DISPID, then calls Invoke as a get or a put. A put passes *value as the
// single argument, named DISPID_PROPERTYPUT. A get passes no arguments and moves the result into
// *value only on success. Any failure of the name lookup is reported as DISP_E_UNKNOWNNAME,
// whatever code GetIDsOfNames returned.
HRESULT invokeProperty(IDispatch& object, const std::string& name, WORD flags, com::Variant* value) {
  const char* names[] = {name.c_str()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object.GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return DISP_E_UNKNOWNNAME;
  DISPID putId = DISPID_PROPERTYPUT;
  const bool put = flags == DISPATCH_PROPERTYPUT;
  DISPPARAMS params{put ? static_cast<VARIANT*>(value) : nullptr, put ? &putId : nullptr, put ? 1u : 0u, put ? 1u : 0u};
  com::Variant result;
  EXCEPINFO exception{};
  UINT argumentError = 0;
  const HRESULT status = object.Invoke(id, IID_NULL, 0, flags, &params, &result, &exception, &argumentError);
  // The exception record starts zero-filled, so any string Invoke did not fill is still null when
  // it reaches these frees.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  if (SUCCEEDED(status) && !put) *value = std::move(result);
  return status;
}

}  // namespace

// Records the frame as the page window and drops the old bindings. It then runs a load exchange
// (m_bSaveAndValidate false), so each DDP_ call reads its property from the first object and
// records a fresh binding. The page starts clean.
HRESULT COlePropertyPage::Activate(HWND frame) {
  m_hWnd = frame;
  bindings_.clear();
  CDataExchange dx(frame, false);
  DoDataExchange(dx);
  dirty_ = false;
  return S_OK;
}

// Any command from the page marks it dirty, whatever its WPARAM, so Apply has something to report.
HRESULT COlePropertyPage::OnPageCommand(WPARAM) {
  dirty_ = true;
  return S_OK;
}

// Needs a prior Activate for m_hWnd. The save exchange ends in DDP_PostProcessing, which is where
// changed values reach the objects. If the exchange fails, E_FAIL is returned and dirty_ stays
// set.
HRESULT COlePropertyPage::Apply() {
  if (!m_hWnd) return E_UNEXPECTED;
  CDataExchange dx(m_hWnd, true);
  DoDataExchange(dx);
  if (dx.Failed()) return E_FAIL;
  dirty_ = false;
  return S_OK;
}

// Writing back happens only in DDP_PostProcessing, so an override that binds controls must still
// end with it for Apply to change any object.
void COlePropertyPage::DoDataExchange(CDataExchange& dx) { DDP_PostProcessing(dx); }

// Acts only during a load with at least one object, and reads from the first object alone. If the
// get fails, member is untouched and no binding is kept, so that property is never written by
// Apply. A boolean value collapses to 0 or 1. The binding stores the member's address, so the
// member must stay alive until the next Activate clears bindings_.
void COlePropertyPage::bind(CDataExchange& dx, int& member, const char* name, bool boolean) {
  if (dx.m_bSaveAndValidate || objects_.empty()) return;
  com::Variant value;
  if (FAILED(invokeProperty(*objects_.front(), name, DISPATCH_PROPERTYGET, &value))) return;
  member = boolean ? (value.toInt() != 0 ? 1 : 0) : value.toInt();
  bindings_.push_back(Binding{name, &member, member, boolean});
}

// The control-ID argument is ignored. Check binds as a boolean, CBIndex as a plain integer.
void COlePropertyPage::DDP_Check(CDataExchange& dx, int, int& member, const char* name) {
  bind(dx, member, name, true);
}

void COlePropertyPage::DDP_CBIndex(CDataExchange& dx, int, int& member, const char* name) {
  bind(dx, member, name, false);
}

// Runs only on a save exchange that has not failed. Each binding whose member differs from its
// loaded value is put to every object, then loaded is updated so a second Apply resends nothing.
// Example: loaded 2, member 3 → put 3 to all objects, loaded becomes 3. Put failures are ignored
// and loaded is updated anyway.
void COlePropertyPage::DDP_PostProcessing(CDataExchange& dx) {
  if (!dx.m_bSaveAndValidate || dx.Failed()) return;
  for (Binding& binding : bindings_) {
    if (*binding.member == binding.loaded) continue;
    com::Variant value = binding.boolean ? com::Variant(*binding.member != 0) : com::Variant(int32_t{*binding.member});
    for (const auto& object : objects_) invokeProperty(*object, binding.name, DISPATCH_PROPERTYPUT, &value);
    binding.loaded = *binding.member;
  }
}

}  // namespace quorlin::framework
