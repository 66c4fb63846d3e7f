// The runtime's kernel services with Win32 names and semantics: last error,
// movable global memory, files, modules with ordinal tables, and pointer
// handles for 32-bit record fields.
#pragma once

#include "quorlin/platform/win_types.h"

extern "C" {

// ---- last error (per thread) ----
QUORLIN_EXPORT DWORD WINAPI GetLastError();
// Also clears the last error's text.
QUORLIN_EXPORT void WINAPI SetLastError(DWORD error);
// Sets the last error and the words that explain it, e.g. a plug-in's reason
// for answering 0, or a warning left by a call that succeeded.
QUORLIN_EXPORT void WINAPI QuorlinSetLastErrorText(DWORD error, const char* text);
// Copies the last error's text (cut to fit, always terminated when `size` is
// nonzero) and returns its whole length; "" when the error came without one.
QUORLIN_EXPORT DWORD WINAPI QuorlinGetLastErrorText(char* buffer, DWORD size);

// ---- movable global memory ----
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

QUORLIN_EXPORT HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
QUORLIN_EXPORT void* WINAPI GlobalLock(HGLOBAL block);
QUORLIN_EXPORT BOOL WINAPI GlobalUnlock(HGLOBAL block);
QUORLIN_EXPORT HGLOBAL WINAPI GlobalFree(HGLOBAL block);
QUORLIN_EXPORT SIZE_T WINAPI GlobalSize(HGLOBAL block);
QUORLIN_EXPORT HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
// Lock count in the low byte, as GlobalFlags reports it.
QUORLIN_EXPORT UINT WINAPI GlobalFlags(HGLOBAL block);

// Live movable-memory accounting, for tests and leak checks.
QUORLIN_EXPORT SIZE_T WINAPI QuorlinLiveGlobalBlocks();
QUORLIN_EXPORT SIZE_T WINAPI QuorlinLiveGlobalBytes();
// Every live handle of every kind (memory, files, modules, pointers, keys, GDI objects).
QUORLIN_EXPORT SIZE_T WINAPI QuorlinLiveHandles();

// ---- files ----
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

QUORLIN_EXPORT HANDLE WINAPI CreateFileA(const char* path, DWORD access, DWORD share,
                                         void* security, DWORD disposition, DWORD flags,
                                         HANDLE templateFile);
QUORLIN_EXPORT BOOL WINAPI ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read,
                                    void* overlapped);
QUORLIN_EXPORT BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD toWrite,
                                     DWORD* written, void* overlapped);
QUORLIN_EXPORT DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh,
                                           DWORD method);
QUORLIN_EXPORT DWORD WINAPI GetFileSize(HANDLE file, DWORD* sizeHigh);
QUORLIN_EXPORT BOOL WINAPI CloseHandle(HANDLE object);
QUORLIN_EXPORT BOOL WINAPI DeleteFileA(const char* path);

// ---- modules ----
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

QUORLIN_EXPORT HMODULE WINAPI LoadLibraryA(const char* path);
// `name` is an export name, or an ordinal in the low word with the rest zero.
QUORLIN_EXPORT FARPROC WINAPI GetProcAddress(HMODULE module, const char* name);
QUORLIN_EXPORT BOOL WINAPI FreeLibrary(HMODULE module);
// Module 0 names the program itself.
QUORLIN_EXPORT DWORD WINAPI GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
QUORLIN_EXPORT BOOL WINAPI GetModuleHandleExA(DWORD flags, const char* nameOrAddress,
                                              HMODULE* module);

// ---- pointer handles: 32-bit stand-ins for pointers kept in record fields ----
QUORLIN_EXPORT DWORD WINAPI QuorlinRegisterPointer(void* pointer);
QUORLIN_EXPORT void* WINAPI QuorlinResolvePointer(DWORD handle);
QUORLIN_EXPORT BOOL WINAPI QuorlinReleasePointer(DWORD handle);

}  // extern "C"

// Ordinal as GetProcAddress takes it.
inline const char* MAKEINTRESOURCEA(WORD ordinal) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(ordinal));
}
