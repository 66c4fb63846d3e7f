/*
 * Registers component categories, and a class's membership in them, through the runtime's category
 * manager. Each public call makes its own manager through categoryManager, asks it for one thing
 * and lets the ComPtr release it on return. The calls therefore share no state and may come in any
 * order. categoryInfo only builds the record that CreateComponentCategory hands over.
 */
#include "component_categories.h"

#include <algorithm>
#include <cstring>

namespace quorlin::control {
namespace {

HRESULT categoryManager(com::ComPtr<ICatRegister>& manager) {
  return CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                          IID_ICatRegister, manager.putVoid());
}

}  // namespace

CATEGORYINFO categoryInfo(const CATID& catid, std::string_view description) {
  CATEGORYINFO info{catid, CATEGORY_LOCALE, {}};
  // The copy length is capped at CATEGORY_DESCRIPTION_CHARS, so the terminator written after the
  // copied text stays inside szDescription. A longer description is cut, and an empty one gives an
  // empty text.
  const size_t length = std::min(description.size(), CATEGORY_DESCRIPTION_CHARS);
  std::memcpy(info.szDescription, description.data(), length);
  info.szDescription[length] = '\0';
  return info;
}

HRESULT CreateComponentCategory(const CATID& catid, std::string_view description) {
  com::ComPtr<ICatRegister> manager;
  if (const HRESULT made = categoryManager(manager); FAILED(made)) return made;
  const CATEGORYINFO info = categoryInfo(catid, description);
  return manager->RegisterCategories(1, &info);
}

HRESULT RegisterCLSIDInCategory(const CLSID& clsid, const CATID& catid) {
  com::ComPtr<ICatRegister> manager;
  if (const HRESULT made = categoryManager(manager); FAILED(made)) return made;
  return manager->RegisterClassImplCategories(clsid, 1, &catid);
}

HRESULT UnRegisterCLSIDInCategory(const CLSID& clsid, const CATID& catid) {
  com::ComPtr<ICatRegister> manager;
  if (const HRESULT made = categoryManager(manager); FAILED(made)) return made;
  return manager->UnRegisterClassImplCategories(clsid, 1, &catid);
}

}  // namespace quorlin::control
