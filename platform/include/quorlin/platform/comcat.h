// Component categories: the runtime's component category manager, a COM
// class of its own, records categories under HKEY_CLASSES_ROOT\Component
// Categories\{catid} with a description per locale, and which classes
// implement them under CLSID\{clsid}\Implemented Categories\{catid}.
#pragma once

#include "quorlin/platform/activation.h"

using CATID = GUID;
using REFCATID = const CATID&;

// The longest description, without its NUL.
constexpr size_t CATEGORY_DESCRIPTION_CHARS = 127;

struct CATEGORYINFO {
  CATID catid;
  LCID lcid;
  char szDescription[CATEGORY_DESCRIPTION_CHARS + 1];  // NUL-terminated
};

inline constexpr CLSID CLSID_StdComponentCategoriesMgr{0x2c5a1e47, 0x6f0b, 0x4d3e, {0x8a, 0x91, 0x57, 0x0e, 0xc3, 0x2b, 0x9d, 0x14}};
inline constexpr IID IID_ICatRegister{0x9d41f6b2, 0x3e87, 0x4c15, {0xb0, 0x6a, 0x1f, 0xd2, 0x84, 0x7c, 0x5e, 0x39}};

// The standard categories of controls.
inline constexpr CATID CATID_SafeForScripting{0x4e8d0c31, 0x72a9, 0x4b6f, {0x9c, 0x15, 0xa3, 0x60, 0x2e, 0xd7, 0x48, 0x81}};
inline constexpr CATID CATID_SafeForInitializing{0x4e8d0c32, 0x72a9, 0x4b6f, {0x9c, 0x15, 0xa3, 0x60, 0x2e, 0xd7, 0x48, 0x81}};

// Every method answers S_OK, E_INVALIDARG for a bad record (a description
// without its NUL) or E_FAIL when the hive refuses the change. Removals of
// what is not there succeed: afterwards it is not there either way.
struct ICatRegister : IUnknown {
  // Writes each category's key and its description under the locale in hex ("409").
  virtual HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* categories) = 0;
  virtual HRESULT UnRegisterCategories(ULONG count, const CATID* catids) = 0;
  virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) = 0;
  // Removes the memberships, and the class's Implemented Categories key once it is empty.
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count,
                                                const CATID* catids) = 0;

 protected:
  ~ICatRegister() = default;
};
