// Type library objects over the libraries that modules embed, and their
// registration under HKEY_CLASSES_ROOT\TypeLib and \Interface.
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "quorlin/platform/activation.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/ref_counted.h"
#include "quorlin/platform/registry.h"
#include "quorlin/platform/typelib.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::com {
namespace {

// The low ten bits of an LCID, used as the second fallback in a locale lookup; for example 0x0C09
// & 0x3FF = 0x009.
constexpr LCID PRIMARY_LANGUAGE_MASK = 0x3FF;

// Holds the loaded module together with a reference to the TypeLibrary that this module returned,
// so the data stays loaded for as long as the object lives; the library data is referenced, not
// copied.
class TypeLib final : public RefCounted<Offers<ITypeLib, IID_ITypeLib>> {
 public:
  TypeLib(UniqueModule module, const TypeLibrary& library, std::string path)
      : module_(std::move(module)), library_(library), path_(std::move(path)) {}

  HRESULT GetLibrary(const TypeLibrary** library) override {
    if (!library) return E_POINTER;
    *library = &library_;
    return S_OK;
  }
  HRESULT GetPath(const char** path) override {
    if (!path) return E_POINTER;
    *path = path_.c_str();
    return S_OK;
  }

 private:
  // Private, so the object is destroyed only through its reference count.
  ~TypeLib() = default;

  // Declared before library_, so it is destroyed after it; the data that library_ refers to lives
  // inside this module.
  UniqueModule module_;
  const TypeLibrary& library_;
  std::string path_;
};

// Hexadecimal, so version 10.1 becomes a.1; registration, lookup and removal all build keys with
// this form, so they agree.
std::string versionText(WORD major, WORD minor) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x", major, minor);
  return text;
}

// For example 0x0C09 gives c09, matching the names of the locale subkeys.
std::string hexText(LCID value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

std::string versionKey(const GUID& libid, WORD major, WORD minor) {
  return "TypeLib\\" + guidText(libid) + "\\" + versionText(major, minor);
}

bool setText(const std::string& key, const char* name, const std::string& text) {
  return RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, text.c_str(),
                         static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// A key that is already absent counts as removed.
bool removeTree(const std::string& key) {
  const LONG status = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// The names of the subkeys of HKEY_CLASSES_ROOT\path.
std::vector<std::string> subkeys(const std::string& path) {
  std::vector<std::string> names;
  HKEY key = 0;
  // A key that cannot be opened gives an empty list.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  char name[1024];
  for (DWORD index = 0;; ++index) {
    // Reset on every pass because RegEnumKeyExA writes the name's length back into size.
    DWORD size = sizeof name;
    const LONG status = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    // Ends on ERROR_NO_MORE_ITEMS and on any other error.
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  return names;
}

bool keyExists(const std::string& path) {
  HKEY key = 0;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Points each interface of the library back to it by libid and version, and stops at the first
// failed write.
bool registerInterfaces(const TypeLibrary& library) {
  const std::string libid = guidText(library.libid);
  const std::string version = versionText(library.majorVersion, library.minorVersion);
  for (const TypeLibInterface& entry : library.interfaces) {
    const std::string key = "Interface\\" + guidText(entry.iid);
    if (!setText(key, nullptr, entry.name) || !setText(key + "\\TypeLib", nullptr, libid) ||
        !setText(key + "\\TypeLib", "Version", version))
      return false;
  }
  return true;
}

// Removes every Interface key whose TypeLib names this library and version.
bool unregisterInterfaces(const GUID& libid, WORD major, WORD minor) {
  const std::string libidText = guidText(libid);
  const std::string version = versionText(major, minor);
  // All names are collected before any key is deleted, so removing keys doesn't disturb the
  // enumeration.
  for (const std::string& iid : subkeys("Interface")) {
    const std::string key = "Interface\\" + iid;
    const auto owner = platform::registryText(HKEY_CLASSES_ROOT, key + "\\TypeLib");
    const auto ownerVersion =
        platform::registryText(HKEY_CLASSES_ROOT, key + "\\TypeLib", "Version");
    // Both values must be present, and the version must match the text that versionText writes.
    if (!owner || !ownerVersion || *ownerVersion != version) continue;
    CLSID named{};
    // The owner is parsed and compared as a GUID; text that doesn't parse leaves the key in place.
    if (FAILED(CLSIDFromString(owner->c_str(), &named)) || !(named == libid)) continue;
    if (!removeTree(key)) return false;
  }
  return true;
}

}  // namespace
}  // namespace quorlin::com

using namespace quorlin::com;

extern "C" {

HRESULT WINAPI LoadTypeLib(const char* path, ITypeLib** library) {
  if (!library) return E_POINTER;
  *library = nullptr;
  // The out pointer is already cleared when a null or empty path is refused.
  if (!path || !*path) return E_INVALIDARG;
  quorlin::UniqueModule module(LoadLibraryA(path));
  // Any failure to load the module is reported as TYPE_E_CANTLOADLIBRARY.
  if (!module) return TYPE_E_CANTLOADLIBRARY;
  auto embedded = reinterpret_cast<QuorlinGetTypeLibraryProc>(
      GetProcAddress(module.get(), QUORLIN_TYPELIB_EXPORT));
  // A missing export and an export that returns null both count as no library.
  const TypeLibrary* data = embedded ? embedded() : nullptr;
  if (!data) return TYPE_E_CANTLOADLIBRARY;
  char loadedPath[PATH_MAX];
  // The module's own file name is kept when it fits the buffer; otherwise the path the caller gave
  // is kept.
  const DWORD length = GetModuleFileNameA(module.get(), loadedPath, sizeof loadedPath);
  std::string where =
      length > 0 && length < sizeof loadedPath ? std::string(loadedPath, length) : std::string(path);
  *library = new (std::nothrow) TypeLib(std::move(module), *data, std::move(where));
  return *library ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI LoadRegTypeLib(const GUID& libid, WORD major, WORD minor, LCID locale,
                              ITypeLib** library) {
  if (!library) return E_POINTER;
  *library = nullptr;
  const std::string base = versionKey(libid, major, minor);
  // Tries the exact locale, then its low ten bits, then 0. The first non-empty win32 path wins and
  // is passed to LoadTypeLib, whose result is returned even when it fails.
  for (LCID candidate : {locale, locale & PRIMARY_LANGUAGE_MASK, LCID{0}}) {
    const auto path = quorlin::platform::registryText(HKEY_CLASSES_ROOT,
                                                      base + "\\" + hexText(candidate) + "\\win32");
    if (path && !path->empty()) return LoadTypeLib(path->c_str(), library);
  }
  return TYPE_E_LIBNOTREGISTERED;
}

HRESULT WINAPI RegisterTypeLib(ITypeLib* library, const char* path, const char* helpFolder) {
  const TypeLibrary* data = nullptr;
  // The embedded data is reached through GetLibrary, so any ITypeLib that can't provide it is
  // refused.
  if (!library || !path || !*path || FAILED(library->GetLibrary(&data)) || !data)
    return E_INVALIDARG;
  const std::string base = versionKey(data->libid, data->majorVersion, data->minorVersion);
  // The version key's text is the help string when there is one, otherwise the library name. The
  // writes run in order and stop at the first failure. HELPDIR is written only when a folder is
  // given, and the path goes under locale 0 only.
  const bool written = setText(base, nullptr, data->help ? data->help : data->name) &&
                       setText(base + "\\FLAGS", nullptr, "0") &&
                       setText(base + "\\0\\win32", nullptr, path) &&
                       (!helpFolder || setText(base + "\\HELPDIR", nullptr, helpFolder)) &&
                       registerInterfaces(*data);
  return written ? S_OK : TYPE_E_REGISTRYACCESS;
}

// The locale and SYSKIND are ignored, and the version key must exist or the call fails with
// TYPE_E_REGISTRYACCESS.
HRESULT WINAPI UnRegisterTypeLib(const GUID& libid, WORD major, WORD minor, LCID, SYSKIND) {
  const std::string base = versionKey(libid, major, minor);
  if (!keyExists(base)) return TYPE_E_REGISTRYACCESS;
  // Interfaces are removed before the version key.
  if (!unregisterInterfaces(libid, major, minor) || !removeTree(base)) return TYPE_E_REGISTRYACCESS;
  const std::string libraryKey = "TypeLib\\" + guidText(libid);
  // The library's own key is removed only when no version subkey is left under it.
  if (subkeys(libraryKey).empty() && !removeTree(libraryKey)) return TYPE_E_REGISTRYACCESS;
  return S_OK;
}

}  // extern "C"
