/*
 * Loads the CUPS client library at most once per process and hands out a table of its function
 * pointers. load opens the shared object and resolves each CupsLibrary field by its exported name.
 * If any one name is missing, the whole table is refused. cupsLibrary keeps that outcome in a
 * function-local static, so later calls see the same table or the same failure without trying
 * again.
 */
#include "cups_library.h"

#include <dlfcn.h>

#include <optional>

#include "quorlin/platform/kernel.h"

namespace quorlin::platform::print {
namespace {

// The soname the client library has kept since CUPS 1.2.
constexpr const char* CUPS_SONAME = "libcups.so.2";

template <class Function>
bool resolve(void* library, const char* name, Function& function) {
  // dlsym returns an untyped pointer; the cast gives it the exact signature its CupsLibrary field
  // was declared with, so each call through the table is checked against the CUPS header's
  // prototypes.
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::optional<CupsLibrary> load() {
  // Never closed: the library keeps threads and exit handlers of its own.
  void* library = dlopen(CUPS_SONAME, RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW above binds every symbol while loading, so a broken library fails here rather than on
  // a later call.
  if (!library) return std::nullopt;
  CupsLibrary cups{};
  // The && chain stops at the first name that fails to resolve, so a table is returned only when
  // all eighteen pointers are set.
  const bool found = resolve(library, "cupsAddOption", cups.addOption) &&
                     resolve(library, "cupsCancelDestJob", cups.cancelDestJob) &&
                     resolve(library, "cupsCopyDestInfo", cups.copyDestInfo) &&
                     resolve(library, "cupsCreateDestJob", cups.createDestJob) &&
                     resolve(library, "cupsEncryption", cups.encryption) &&
                     resolve(library, "cupsFinishDestDocument", cups.finishDestDocument) &&
                     resolve(library, "cupsFreeDestInfo", cups.freeDestInfo) &&
                     resolve(library, "cupsFreeDests", cups.freeDests) &&
                     resolve(library, "cupsFreeOptions", cups.freeOptions) &&
                     resolve(library, "cupsGetDestMediaBySize", cups.getDestMediaBySize) &&
                     resolve(library, "cupsGetDestMediaDefault", cups.getDestMediaDefault) &&
                     resolve(library, "cupsGetNamedDest", cups.getNamedDest) &&
                     resolve(library, "cupsServer", cups.server) &&
                     resolve(library, "cupsStartDestDocument", cups.startDestDocument) &&
                     resolve(library, "cupsWriteRequestData", cups.writeRequestData) &&
                     resolve(library, "httpClose", cups.httpClose) &&
                     resolve(library, "httpConnect2", cups.httpConnect2) &&
                     resolve(library, "ippPort", cups.ippPort);
  if (!found) return std::nullopt;
  return cups;
}

}  // namespace

const CupsLibrary* cupsLibrary() {
  // Initialised on the first call only, with concurrent first calls waiting for that one
  // initialisation; a failed load is kept as well, so the library is never searched for a second
  // time.
  static const std::optional<CupsLibrary> loaded = load();
  if (!loaded) {
    // Set again on every failing call, not only the first.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return &*loaded;
}

}  // namespace quorlin::platform::print
