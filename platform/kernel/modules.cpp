// Modules over dlopen. Exports resolve by name, or by ordinal through the
// ordinal table that each module publishes, and strings through its string
// table; a symbol is only ever taken from the module asked, never from one
// of its dependencies.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "handle_table.h"
#include "quorlin/platform/gdi.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/platform/module_exports.h"
#include "quorlin/platform/module_folder.h"
#include "quorlin/platform/resources.h"

namespace quorlin::platform {
namespace {

// Wraps one dlopen reference in a table entry: the destructor calls dlclose once the last
// shared_ptr to the object goes, so a caller still holding one from find keeps the library open
// after FreeLibrary.
class ModuleObject final : public HandleObject {
 public:
  static constexpr HandleKind HANDLE_KIND = HandleKind::Module;
  ModuleObject(void* handle, std::string file) : library(handle), path(std::move(file)) {}
  ~ModuleObject() override { ::dlclose(library); }
  HandleKind kind() const noexcept override { return HANDLE_KIND; }
  void* const library;
  const std::string path;
};

// Resolves symlinks and relative parts through realpath; when that fails, the given text is kept
// as it is.
std::string canonicalPath(const char* path) {
  char resolved[PATH_MAX];
  return ::realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

// readlink does not add a terminator, so a result that fills the whole buffer may be cut short and
// is refused.
std::optional<std::string> programPath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof self) return std::nullopt;
  return std::string(self, static_cast<size_t>(n));
}

// The file of the module holding `address`: "" for the program itself, whose
// link map has no name; nothing when no module holds it.
std::optional<std::string> linkedFileOf(const void* address) {
  Dl_info info{};
  link_map* owner = nullptr;
  // RTLD_DL_LINKMAP makes dladdr1 also report the link_map of the object that holds the address.
  if (!::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || !owner)
    return std::nullopt;
  // When the owner's link map has no name, the file name dladdr reported is used instead.
  return std::string(owner->l_name && *owner->l_name ? owner->l_name : info.dli_fname);
}

// Gives the link_map behind a dlopen handle, or null when dlinfo fails; symbolBelongsTo compares
// these by address.
link_map* linkMapOf(void* library) {
  link_map* map = nullptr;
  return ::dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

bool symbolBelongsTo(const void* symbol, void* library) {
  Dl_info info{};
  link_map* owner = nullptr;
  if (!::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return false;
  // dlsym on a handle also searches the library's dependencies, so a symbol found there has
  // another owning map and is rejected.
  return owner != nullptr && owner == linkMapOf(library);
}

void* ownSymbol(void* library, const char* name) {
  void* symbol = ::dlsym(library, name);
  return symbol && symbolBelongsTo(symbol, library) ? symbol : nullptr;
}

// Scans the module's own ordinal table up to the entry with a null name; the first entry with the
// ordinal wins.
const char* nameForOrdinal(void* library, WORD ordinal) {
  const auto* table =
      static_cast<const QuorlinOrdinal*>(ownSymbol(library, QUORLIN_ORDINAL_TABLE_SYMBOL));
  if (!table) return nullptr;
  for (; table->name; ++table)
    if (table->ordinal == ordinal) return table->name;
  return nullptr;
}

// Registers an opened library and sets ERROR_NOT_ENOUGH_MEMORY when the table has no room.
HMODULE addModule(void* library, std::string path) {
  const HMODULE handle =
      HandleTable::instance().add(std::make_shared<ModuleObject>(library, std::move(path)));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

// A 10-character name into size 8 copies 7 characters and a terminator, returns 8 and sets
// ERROR_INSUFFICIENT_BUFFER; into size 11 it returns 10 with NO_ERROR.
DWORD copyName(const std::string& name, char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() >= size) {
    std::memcpy(buffer, name.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(name.size());
}

}  // namespace
}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

HMODULE WINAPI LoadLibraryA(const char* path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
  // library's symbols out of the global scope.
  void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const link_map* map = linkMapOf(library);
  // The link map's name is preferred to the argument when it is non-empty, then made canonical.
  const HMODULE handle = addModule(library, canonicalPath(map && *map->l_name ? map->l_name : path));
  if (handle == 0) ::dlclose(library);
  return handle;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, const char* name) {
  auto module = HandleTable::instance().find<ModuleObject>(handle);
  if (!module || !name) {
    SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const auto asNumber = reinterpret_cast<uintptr_t>(name);
  // Values up to 0xFFFF are an ordinal passed in place of a pointer and become a name through the
  // module's ordinal table.
  if (asNumber <= 0xFFFF) {
    name = nameForOrdinal(module->library, static_cast<WORD>(asNumber));
    if (!name) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  // Even a name taken from the ordinal table must resolve to the module's own definition.
  void* symbol = ownSymbol(module->library, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE handle) {
  // Only the table's reference is dropped here; the library closes when the last holder of the
  // ModuleObject lets go.
  if (!HandleTable::instance().remove(handle, HandleKind::Module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE handle, char* buffer, DWORD size) {
  // Handle 0 names the running program, whose path comes from /proc/self/exe.
  if (handle == 0) {
    const std::optional<std::string> self = programPath();
    if (!self) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    return copyName(*self, buffer, size);
  }
  auto module = HandleTable::instance().find<ModuleObject>(handle);
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return copyName(module->path, buffer, size);
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, const char* nameOrAddress, HMODULE* result) {
  if (!result) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *result = 0;
  // Every handle this returns holds a reference: release it with FreeLibrary.
  if (!nameOrAddress || (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path;
  // With FROM_ADDRESS the argument is an address inside the module, not a name.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    std::optional<std::string> file = linkedFileOf(nameOrAddress);
    if (!file) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    path = std::move(*file);
  } else {
    // A name is opened below with RTLD_NOLOAD, so only a library already resident is found.
    path = nameOrAddress;
  }
  // An empty link-map name is the program itself.
  void* library = path.empty() ? ::dlopen(nullptr, RTLD_NOW)
                               : ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // For the program the recorded path is the executable's; if that can't be read it stays empty.
  if (path.empty()) path = programPath().value_or(std::string());
  *result = addModule(library, canonicalPath(path.c_str()));
  if (*result == 0) {
    ::dlclose(library);
    return FALSE;
  }
  return TRUE;
}

// Looks up id in the module's own string table and copies at most size - 1 bytes: "Cancel" into
// size 4 gives "Can" and returns 3.
int WINAPI LoadStringA(HMODULE handle, UINT id, char* buffer, int size) {
  auto module = HandleTable::instance().find<ModuleObject>(handle);
  if (!module || !buffer || size <= 0) {
    SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  // Emptied first, so the buffer holds an empty string whenever no text is copied.
  buffer[0] = '\0';
  const auto* table = static_cast<const QuorlinStringResource*>(
      ownSymbol(module->library, QUORLIN_STRING_TABLE_SYMBOL));
  for (; table && table->text; ++table) {
    if (table->id != id) continue;
    const size_t length = std::min(std::strlen(table->text), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, table->text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }
  // Also reached when the module has no string table at all.
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return 0;
}

// The bitmap is drawn on a white ground by the module's own painter.
HANDLE WINAPI LoadBitmapA(HMODULE handle, const char* name) {
  auto module = HandleTable::instance().find<ModuleObject>(handle);
  // Only an integer id up to 0xFFFF is accepted; a pointer to a name is refused.
  const auto id = reinterpret_cast<uintptr_t>(name);
  if (!module || id > 0xFFFF) {
    SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  const auto* table = static_cast<const QuorlinBitmapResource*>(
      ownSymbol(module->library, QUORLIN_BITMAP_TABLE_SYMBOL));
  for (; table && table->paint; ++table) {
    if (table->id != id) continue;
    // A side out of range ends the search, and the resource is reported as missing.
    if (table->width < 1 || table->height < 1 || table->width > QUORLIN_MAX_BITMAP_SIDE ||
        table->height > QUORLIN_MAX_BITMAP_SIDE)
      break;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = table->width;
    // A negative height makes the DIB top-down, so its first row in memory is the top of the
    // image.
    info.bmiHeader.biHeight = -table->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
    // The DC is made only once the bitmap exists; if either fails, the bitmap is deleted and 0 is
    // returned without a new last error.
    const HDC dc = bitmap ? CreateCompatibleDC(0) : 0;
    if (!dc) {
      if (bitmap) DeleteObject(bitmap);
      return 0;
    }
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    const RECT whole{0, 0, table->width, table->height};
    FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    table->paint(dc, table->width, table->height);
    // The bitmap is deselected before the DC is deleted, so it is free to be selected elsewhere by
    // the caller.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return bitmap;
  }
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return 0;
}

}  // extern "C"

namespace quorlin::platform {

// Returns the folder without its trailing slash, and an empty link-map name stands for the
// program; "/lib/x.so" gives "/lib", while "/x" gives "/" because the cut keeps at least one
// character.
std::optional<std::string> moduleFolderOf(const void* address) {
  std::optional<std::string> file = linkedFileOf(address);
  if (file && file->empty()) file = programPath();
  if (!file) return std::nullopt;
  const std::string path = canonicalPath(file->c_str());
  const size_t separator = path.find_last_of('/');
  if (separator == std::string::npos) return std::nullopt;
  return path.substr(0, std::max<size_t>(separator, 1));
}

}  // namespace quorlin::platform
