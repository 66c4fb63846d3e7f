// COleControl: what the control tells hosts about itself (its class, misc
// status, verbs and property pages) and its two verbs.
#include <cstring>

#include "quorlin/platform/framework.h"

namespace quorlin::framework {
namespace {

// The framework's standard verbs, numbered in their menu order.
constexpr LONG VERB_EDIT = 0;
// EnumVerbs hands out this array as it stands, so entry order must match the verb numbers.
constexpr LONG VERB_PROPERTIES = 1;
constexpr OLEVERB VERBS[] = {
    {VERB_EDIT, "&Edit", 0, OLEVERBATTRIB_ONCONTAINERMENU},
    {VERB_PROPERTIES, "&Properties...", 0, OLEVERBATTRIB_ONCONTAINERMENU},
};

}  // namespace

// Editing needs a window; it only repaints the control.
HRESULT COleControl::OnEdit(HWND) {
  if (!window_) return OLE_E_NOT_INPLACEACTIVE;
  InvalidateControl();
  return S_OK;
}

// The property frame edits a single object, the control's IDispatch, captioned with its user type
// name; the page list may be empty.
HRESULT COleControl::OnProperties(HWND parent) {
  const std::vector<CLSID> pages = GetPropPageIDs();
  const std::string caption = GetUserTypeName();
  IUnknown* self = static_cast<IDispatch*>(this);
  return OleCreatePropertyFrame(parent, 0, 0, caption.c_str(), 1, &self,
                                static_cast<ULONG>(pages.size()), pages.data(), 0);
}

HRESULT COleControl::OleObjectPart::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = control_.coclass_.clsid;
  return S_OK;
}

// Misc status is reported only for the content aspect; every other aspect gets 0.
HRESULT COleControl::OleObjectPart::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? control_.GetMiscStatus() : 0;
  return S_OK;
}

// The static array is returned directly, so callers must not free or change it.
HRESULT COleControl::OleObjectPart::EnumVerbs(const OLEVERB** verbs, ULONG* count) {
  if (!verbs || !count) return E_POINTER;
  *verbs = VERBS;
  *count = static_cast<ULONG>(std::size(VERBS));
  return S_OK;
}

// Both the framework's own numbers and the standard OLEIVERB values reach the same handlers.
HRESULT COleControl::OleObjectPart::DoVerb(LONG verb, HWND parent) {
  if (verb == VERB_EDIT || verb == OLEIVERB_PRIMARY) return control_.OnEdit(parent);
  if (verb == VERB_PROPERTIES || verb == OLEIVERB_PROPERTIES) return control_.OnProperties(parent);
  return OLEOBJ_E_INVALIDVERB;
}

// No pages gives a count of 0 and a null array; otherwise the caller owns the array and frees it
// with CoTaskMemFree.
HRESULT COleControl::PropertyPagesPart::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  *pages = CAUUID{0, nullptr};
  const std::vector<CLSID> ids = control_.GetPropPageIDs();
  if (ids.empty()) return S_OK;
  // The allocation is sized from the page count, so the memcpy copies exactly that many GUIDs.
  auto* elements = static_cast<GUID*>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
  if (!elements) return E_OUTOFMEMORY;
  std::memcpy(elements, ids.data(), ids.size() * sizeof(GUID));
  *pages = CAUUID{static_cast<ULONG>(ids.size()), elements};
  return S_OK;
}

}  // namespace quorlin::framework
