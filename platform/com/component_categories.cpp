// The runtime's component category manager: one object for the process,
// made by the runtime's own class factory, writing the categories and the
// classes' memberships into HKEY_CLASSES_ROOT.
#include <cstdio>
#include <cstring>
#include <string>

#include "quorlin/platform/comcat.h"
#include "quorlin/platform/registry.h"
#include "runtime_classes.h"

namespace quorlin::com {
namespace {

// Each category is a subkey named by its GUID text, holding one description value per locale.
constexpr const char* CATEGORIES_KEY = "Component Categories";
constexpr const char* IMPLEMENTED_KEY = "Implemented Categories";

// Writes the LCID as unpadded uppercase hex, so 0x409 becomes "409".
std::string localeName(LCID lcid) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(lcid));
  return text;
}

// Removes a key that may be missing; false when the hive refuses.
bool removeTree(const std::string& path) {
  // A missing key counts as success, so removing something twice, or something never registered,
  // succeeds.
  const LONG status = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Reads only the first subkey. ERROR_MORE_DATA, for a name longer than a GUID, still means one
// exists, and a key that will not open counts as empty.
bool hasSubkeys(const std::string& path) {
  HKEY key = 0;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char name[CHARS_IN_GUID + 1];
  DWORD size = sizeof name;
  const LONG status = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

// Has no state of its own; every call writes straight to HKEY_CLASSES_ROOT.
class CategoryManager final : public ICatRegister {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (!(iid == IID_IUnknown || iid == IID_ICatRegister)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<ICatRegister*>(this);
    return S_OK;
  }
  // Fixed counts: the object lives inside the static factory for the whole process and is never
  // deleted.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* categories) override {
    // Every description is checked for a terminator within its array before anything is written,
    // so one bad entry rejects the whole call with nothing written.
    if (count && !categories) return E_INVALIDARG;
    for (ULONG i = 0; i < count; ++i)
      if (!std::memchr(categories[i].szDescription, 0, sizeof categories[i].szDescription))
        return E_INVALIDARG;
    for (ULONG i = 0; i < count; ++i) {
      const CATEGORYINFO& info = categories[i];
      const std::string key = std::string(CATEGORIES_KEY) + "\\" + guidText(info.catid);
      const std::string locale = localeName(info.lcid);
      // The value is named by the locale, and its size includes the NUL. When a later write fails,
      // the earlier categories stay written.
      if (RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), locale.c_str(), REG_SZ,
                          info.szDescription,
                          static_cast<DWORD>(std::strlen(info.szDescription) + 1)) != ERROR_SUCCESS)
        return E_FAIL;
    }
    return S_OK;
  }

  HRESULT UnRegisterCategories(ULONG count, const CATID* catids) override {
    if (count && !catids) return E_INVALIDARG;
    for (ULONG i = 0; i < count; ++i)
      if (!removeTree(std::string(CATEGORIES_KEY) + "\\" + guidText(catids[i]))) return E_FAIL;
    return S_OK;
  }

  HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* catids) override {
    if (count && !catids) return E_INVALIDARG;
    const std::string implemented = implementedKey(clsid);
    for (ULONG i = 0; i < count; ++i) {
      HKEY key = 0;
      const std::string path = implemented + "\\" + guidText(catids[i]);
      // Creates an empty key for each category. An existing key is opened, so registering twice
      // succeeds.
      if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
      RegCloseKey(key);
    }
    return S_OK;
  }

  HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count,
                                        const CATID* catids) override {
    if (count && !catids) return E_INVALIDARG;
    const std::string implemented = implementedKey(clsid);
    for (ULONG i = 0; i < count; ++i)
      if (!removeTree(implemented + "\\" + guidText(catids[i]))) return E_FAIL;
    // Removes Implemented Categories only once it has no subkeys left. A class with categories A
    // and B that loses only A keeps the key.
    if (!hasSubkeys(implemented) && !removeTree(implemented)) return E_FAIL;
    return S_OK;
  }

 private:
  static std::string implementedKey(REFCLSID clsid) {
    return "CLSID\\" + guidText(clsid) + "\\" + IMPLEMENTED_KEY;
  }
};

// Every CreateInstance hands out the same manager_, so all callers share one object.
class CategoryManagerFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return manager_.QueryInterface(iid, object);
  }
  // Nothing to hold: the factory is static and is never unloaded.
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  CategoryManager manager_;
};

}  // namespace

// Any other clsid gets nullptr, so CoGetClassObject goes on to the hive.
IClassFactory* runtimeClassFactory(REFCLSID clsid) {
  static CategoryManagerFactory categoryManager;
  return clsid == CLSID_StdComponentCategoriesMgr ? &categoryManager : nullptr;
}

}  // namespace quorlin::com
