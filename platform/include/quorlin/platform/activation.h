// Finding and making COM classes: GUIDs as text, ProgIDs, the class objects
// a process offers itself, the runtime's own classes, and in-process servers
// named by the InprocServer32 entries of the registry hive, which are loaded
// on first use and unloaded by CoFreeUnusedLibraries once their
// DllCanUnloadNow allows it. Task memory for what a callee allocates and its
// caller frees.
#pragma once

#include <string>

#include "quorlin/platform/com.h"

using REFGUID = const GUID&;

// Class contexts: this runtime makes in-process objects only.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
// How a process offers a class object.
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its NUL.
constexpr int CHARS_IN_GUID = 39;

constexpr HRESULT REGDB_E_READREGDB = makeHresult(0x80040150);
constexpr HRESULT REGDB_E_CLASSNOTREG = makeHresult(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = makeHresult(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = makeHresult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = makeHresult(0x800401F9);
constexpr HRESULT CO_E_OBJNOTREG = makeHresult(0x800401FB);

// A Win32 error code as an HRESULT of the Win32 facility.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? S_OK : makeHresult(0x80070000u | (error & 0xFFFF));
}

extern "C" {

// Writes the GUID in braces with upper-case digits; returns the characters
// written with the NUL (CHARS_IN_GUID), or 0 when `size` is too small.
QUORLIN_EXPORT int WINAPI StringFromGUID2(REFGUID guid, char* buffer, int size);
// Reads a GUID in braces, digits of either case; CO_E_CLASSSTRING for anything else.
QUORLIN_EXPORT HRESULT WINAPI CLSIDFromString(const char* text, CLSID* clsid);
// The class named by HKEY_CLASSES_ROOT\<progId>\CLSID; CO_E_CLASSSTRING when
// the hive names none.
QUORLIN_EXPORT HRESULT WINAPI CLSIDFromProgID(const char* progId, CLSID* clsid);

// The class object of `clsid`, looked for in this order: the objects the
// process offers (CoRegisterClassObject), the runtime's own classes, then the
// in-process server that the hive's CLSID\{clsid}\InprocServer32 names.
// REGDB_E_CLASSNOTREG when none has it, CO_E_DLLNOTFOUND when the server
// does not load, CO_E_ERRORINDLL when it has no DllGetClassObject.
QUORLIN_EXPORT HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo,
                                               REFIID iid, void** object);
// A new object through the class object's IClassFactory.
QUORLIN_EXPORT HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context,
                                               REFIID iid, void** object);
// Unloads every in-process server whose DllCanUnloadNow answers S_OK; one
// without DllCanUnloadNow stays loaded.
QUORLIN_EXPORT void WINAPI CoFreeUnusedLibraries();

// Offers `factory` for `clsid` to this process until revoked; it is found
// before the runtime's own classes and the hive. Cookies start at 1.
QUORLIN_EXPORT HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, IUnknown* factory,
                                                    DWORD context, DWORD flags, DWORD* cookie);
QUORLIN_EXPORT HRESULT WINAPI CoRevokeClassObject(DWORD cookie);

QUORLIN_EXPORT void* WINAPI CoTaskMemAlloc(SIZE_T bytes);
QUORLIN_EXPORT void WINAPI CoTaskMemFree(void* block);

}  // extern "C"

namespace quorlin::com {

inline std::string guidText(const GUID& guid) {
  char text[CHARS_IN_GUID];
  StringFromGUID2(guid, text, CHARS_IN_GUID);
  return text;
}

}  // namespace quorlin::com
