// The registry entries of a server's classes and type library, written and
// removed under HKEY_CLASSES_ROOT.
#include <climits>
#include <string>

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/object_factory.h"
#include "quorlin/platform/registry.h"
#include "quorlin/platform/resources.h"

namespace quorlin::framework {
namespace {

// LoadStringA's buffer holds this many characters plus a NUL.
constexpr int LONGEST_TYPE_NAME = 255;

bool setText(const std::string& key, const char* name, const std::string& text) {
  return RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, text.c_str(),
                         static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool removeTree(const std::string& key) {
  const LONG status = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// The module's string `id`, or the class's identifier when it has none.
std::string typeName(HMODULE module, UINT id, const CLSID& clsid) {
  char text[LONGEST_TYPE_NAME + 1];
  // A string that is missing or empty falls back to the CLSID text.
  if (LoadStringA(module, id, text, sizeof text) > 0) return text;
  return com::guidText(clsid);
}

// Gives the folder part of a path: /a/b.so gives /a, /b.so gives /, and b.so, which has no slash,
// gives a dot.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
}

bool registerProgId(const ControlClassRegistration& r, const std::string& name,
                    const std::string& clsid) {
  const std::string key = r.progId;
  // The Insertable key is written only when the flag asks for it.
  return setText(key, nullptr, name) && setText(key + "\\CLSID", nullptr, clsid) &&
         (!(r.flags & afxRegInsertable) || setText(key + "\\Insertable", nullptr, ""));
}

bool registerClassId(const ControlClassRegistration& r, const std::string& name,
                     const std::string& clsid, const std::string& path) {
  const std::string key = "CLSID\\" + clsid;
  const std::string server = key + "\\InprocServer32";
  // Decimal here, so 10.1 stays 10.1, unlike the hexadecimal versions written under TypeLib.
  const std::string version = std::to_string(r.majorVersion) + "." + std::to_string(r.minorVersion);
  // ThreadingModel is set only for apartment-threaded classes, and the bitmap entry is the module
  // path and the resource id separated by a comma.
  return setText(key, nullptr, name) && setText(key + "\\ProgID", nullptr, r.progId) &&
         setText(server, nullptr, path) &&
         (!(r.flags & afxRegApartmentThreading) ||
          setText(server, "ThreadingModel", "Apartment")) &&
         setText(key + "\\ToolboxBitmap32", nullptr, path + ", " + std::to_string(r.bitmapId)) &&
         setText(key + "\\MiscStatus", nullptr, "0") &&
         setText(key + "\\MiscStatus\\1", nullptr, std::to_string(r.miscStatus)) &&
         setText(key + "\\Control", nullptr, "") &&
         setText(key + "\\TypeLib", nullptr, com::guidText(r.libid)) &&
         setText(key + "\\Version", nullptr, version) &&
         (!(r.flags & afxRegInsertable) || setText(key + "\\Insertable", nullptr, ""));
}

}  // namespace

std::string ModulePath(HMODULE module) {
  char path[PATH_MAX];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  // An empty string stands for a failed lookup or a path that filled the whole buffer, and every
  // caller here treats it as failure.
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

bool RegisterControlClass(const ControlClassRegistration& r) {
  const std::string path = ModulePath(r.module);
  // A class needs a module path and a non-empty ProgID.
  if (path.empty() || !r.progId || !*r.progId) return false;
  const std::string name = typeName(r.module, r.typeNameId, r.clsid);
  const std::string clsid = com::guidText(r.clsid);
  // The ProgID keys are written first, and the CLSID key only if they succeed.
  return registerProgId(r, name, clsid) && registerClassId(r, name, clsid, path);
}

bool RegisterPropertyPageClass(HMODULE module, const CLSID& clsid, UINT typeNameId) {
  const std::string path = ModulePath(module);
  if (path.empty()) return false;
  const std::string key = "CLSID\\" + com::guidText(clsid);
  return setText(key, nullptr, typeName(module, typeNameId, clsid)) &&
         setText(key + "\\InprocServer32", nullptr, path);
}

bool UnregisterClass(const CLSID& clsid, const char* progId) {
  const bool classRemoved = removeTree("CLSID\\" + com::guidText(clsid));
  // The ProgID is removed only after the CLSID key has been removed, a missing ProgID is not an
  // error, and keys that are already absent count as removed.
  return classRemoved && (!progId || !*progId || removeTree(progId));
}

bool RegisterTypeLib(HMODULE module) {
  const std::string path = ModulePath(module);
  if (path.empty()) return false;
  com::ComPtr<ITypeLib> library;
  // The module's own path is loaded, so its embedded library is the one that gets registered.
  if (FAILED(LoadTypeLib(path.c_str(), library.put()))) return false;
  // The global RegisterTypeLib is named with :: because this namespace's overload takes an
  // HMODULE; the module's folder is passed as the help folder.
  return SUCCEEDED(::RegisterTypeLib(library.get(), path.c_str(), folderOf(path).c_str()));
}

bool UnregisterTypeLib(const GUID& libid, WORD majorVersion, WORD minorVersion) {
  // UnRegisterTypeLib ignores the locale and SYS_WIN32 passed here.
  return SUCCEEDED(::UnRegisterTypeLib(libid, majorVersion, minorVersion, 0, SYS_WIN32));
}

}  // namespace quorlin::framework
