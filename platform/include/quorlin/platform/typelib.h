// A type library held as data: libraries, dispatch and event interfaces with
// their members, enumerations and classes, each with its identifier, type
// and help string. A module declares its library as constant tables; the
// runtime's dispatch answers names from them.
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
