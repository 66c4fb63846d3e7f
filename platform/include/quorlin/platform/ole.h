// What an embedded object tells its container: its class, its misc status
// bits, its verbs and how to run them, and the property pages that edit it;
// the property pages themselves; and the property frame that shows them.
#pragma once

#include "quorlin/platform/activation.h"
#include "quorlin/platform/user.h"

// Misc status bits of an object's content aspect.
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// Verbs: an object's own are numbered from 0; the standard ones are negative.
constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_PROPERTIES = -7;
constexpr DWORD OLEVERBATTRIB_ONCONTAINERMENU = 0x2;

constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = makeHresult(0x80040010);
// What a server's DllRegisterServer and DllUnregisterServer report.
constexpr HRESULT SELFREG_E_TYPELIB = makeHresult(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = makeHresult(0x80040201);
constexpr HRESULT OLEOBJ_E_INVALIDVERB = makeHresult(0x80040181);

struct OLEVERB {
  LONG lVerb;
  const char* lpszVerbName;  // with its menu mnemonic
  DWORD fuFlags;
  DWORD grfAttribs;
};

inline constexpr IID IID_IOleObject{0x1f4e5c2a, 0x83b7, 0x4d90, {0xa6, 0x2c, 0x71, 0x3e, 0x09, 0xd5, 0xb8, 0x4f}};
inline constexpr IID IID_ISpecifyPropertyPages{0x5a8c0e17, 0x2d94, 0x4f63, {0x8b, 0x1e, 0xc4, 0x37, 0x92, 0x6f, 0xa0, 0x5d}};
inline constexpr IID IID_IPropertyPage{0xe37b91d4, 0x6c05, 0x4a2e, {0x9f, 0x48, 0x15, 0xb6, 0x3d, 0x80, 0xc2, 0x7a}};

// The part of an embedded object's interface that this runtime's containers use.
struct IOleObject : IUnknown {
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  // The object's verbs, in their menu order; the table lives as long as the object.
  virtual HRESULT EnumVerbs(const OLEVERB** verbs, ULONG* count) = 0;
  // Runs a verb; `parent` is the window a verb's user interface belongs to.
  // OLEOBJ_E_INVALIDVERB for a verb the object does not have.
  virtual HRESULT DoVerb(LONG verb, HWND parent) = 0;

 protected:
  ~IOleObject() = default;
};

// Counted array of GUIDs; the callee allocates pElems with CoTaskMemAlloc
// and the caller frees it with CoTaskMemFree.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

// The strings are the callee's CoTaskMemAlloc blocks, freed by the caller.
struct PROPPAGEINFO {
  char* pszTitle;
};

struct IPropertyPage : IUnknown {
  // The objects the page edits; each must answer IDispatch. Zero objects
  // let go of the ones held.
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;

 protected:
  ~IPropertyPage() = default;
};

extern "C" {

// Shows the property pages `pages` over `objects` in a modal frame owned by
// `owner`, with `caption`. This runtime has no property frame yet: after
// checking its arguments it answers E_NOTIMPL.
QUORLIN_EXPORT HRESULT WINAPI OleCreatePropertyFrame(HWND owner, UINT x, UINT y,
                                                     const char* caption, ULONG objectCount,
                                                     IUnknown** objects, ULONG pageCount,
                                                     const CLSID* pages, LCID locale);

}  // extern "C"
