// A type library held as data: libraries, dispatch and event interfaces with
// their members, enumerations and classes, each with its identifier, type
// and help string. A module declares its library as constant tables; the
// runtime's dispatch answers names from them. A module embeds its library
// by exporting QuorlinGetTypeLibrary; LoadTypeLib reads it from there, and
// the registry's TypeLib keys say which module holds which library.
#pragma once

#include <span>
#include <string_view>

#include "quorlin/platform/oleauto.h"

namespace quorlin::com {

enum class MemberKind : uint8_t { Property, Method, Event };

struct TypeLibParam {
  const char* name;
  VARTYPE vt;
  const char* typeName;  // the declared type, e.g. "short" or "OLE_XPOS_PIXELS"
};

struct TypeLibMember {
  DISPID id;
  const char* name;
  MemberKind kind;
  VARTYPE vt;  // the property's type or the method's result; VT_VOID for none
  const char* typeName;
  const char* help;
  std::span<const TypeLibParam> params = {};
};

// Automation names compare without regard to ASCII case.
constexpr bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

struct TypeLibInterface {
  const char* name;
  IID iid;
  const char* help;
  std::span<const TypeLibMember> members;

  constexpr const TypeLibMember* find(DISPID id) const {
    for (const TypeLibMember& member : members)
      if (member.id == id) return &member;
    return nullptr;
  }
  constexpr const TypeLibMember* find(std::string_view memberName) const {
    for (const TypeLibMember& member : members)
      if (sameName(member.name, memberName)) return &member;
    return nullptr;
  }
};

struct TypeLibEnumValue {
  const char* name;
  int32_t value;
  const char* help;
};

struct TypeLibEnum {
  const char* name;
  std::span<const TypeLibEnumValue> values;
};

struct TypeLibCoClass {
  const char* name;
  CLSID clsid;
  const char* help;
  const TypeLibInterface* defaultInterface;
  const TypeLibInterface* defaultSource;
};

struct TypeLibrary {
  const char* name;
  GUID libid;
  WORD majorVersion;
  WORD minorVersion;
  const char* help;
  const char* helpFile;
  std::span<const TypeLibInterface> interfaces;
  std::span<const TypeLibEnum> enums;
  std::span<const TypeLibCoClass> classes;

  constexpr const TypeLibInterface* findInterface(const IID& iid) const {
    for (const TypeLibInterface& entry : interfaces)
      if (entry.iid == iid) return &entry;
    return nullptr;
  }
  constexpr const TypeLibEnum* findEnum(std::string_view enumName) const {
    for (const TypeLibEnum& entry : enums)
      if (sameName(entry.name, enumName)) return &entry;
    return nullptr;
  }
};

}  // namespace quorlin::com

// ---- type library objects and their registration ----

using SYSKIND = int32_t;
constexpr SYSKIND SYS_WIN32 = 1;

constexpr HRESULT TYPE_E_REGISTRYACCESS = makeHresult(0x8002801C);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = makeHresult(0x8002801D);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = makeHresult(0x80029C4A);

inline constexpr IID IID_ITypeLib{0x6b0d37e4, 0x1c92, 0x4a8f, {0x95, 0x3e, 0x0d, 0x7a, 0x61, 0xb8, 0x24, 0xc7}};

// A loaded type library. It keeps the module that holds the library loaded
// while it lives, so the data it shows stays valid as long as a reference is held.
struct ITypeLib : IUnknown {
  virtual HRESULT GetLibrary(const quorlin::com::TypeLibrary** library) = 0;
  // The module file the library was loaded from.
  virtual HRESULT GetPath(const char** path) = 0;

 protected:
  ~ITypeLib() = default;
};

// The export through which a module embeds its type library.
#define QUORLIN_TYPELIB_EXPORT "QuorlinGetTypeLibrary"
extern "C" {
using QuorlinGetTypeLibraryProc = const quorlin::com::TypeLibrary*(WINAPI*)();
}

extern "C" {

// The library embedded in the module at `path`; TYPE_E_CANTLOADLIBRARY when
// the module does not load or embeds none.
QUORLIN_EXPORT HRESULT WINAPI LoadTypeLib(const char* path, ITypeLib** library);
// The registered library `libid` of that version, found under the locale,
// then its primary language, then locale 0. TYPE_E_LIBNOTREGISTERED when the
// hive names no module for it.
QUORLIN_EXPORT HRESULT WINAPI LoadRegTypeLib(const GUID& libid, WORD major, WORD minor,
                                             LCID locale, ITypeLib** library);
// Writes TypeLib\{libid}\major.minor (the help string, FLAGS, HELPDIR and
// 0\win32 with `path`) and Interface\{iid} for each of its dispatch
// interfaces (the name, and TypeLib with its Version).
QUORLIN_EXPORT HRESULT WINAPI RegisterTypeLib(ITypeLib* library, const char* path,
                                              const char* helpFolder);
// Removes that version's keys and the Interface keys that name it; the
// library's own key goes when no version is left. TYPE_E_REGISTRYACCESS
// when that version is not registered or the hive refuses the change.
QUORLIN_EXPORT HRESULT WINAPI UnRegisterTypeLib(const GUID& libid, WORD major, WORD minor,
                                                LCID locale, SYSKIND kind);

}  // extern "C"
