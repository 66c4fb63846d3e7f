// A module's resources. Its string table is published like its ordinal
// table, by an exported symbol that LoadStringA reads from the loaded
// module. Its version information sits in a section of the module file of
// its own, ".quorlin.version", which GetFileVersionInfoA reads as data
// without loading the module.
//
// The version block: the magic "QVER", its total size (32 bits), a
// VS_FIXEDFILEINFO, then the strings of translation 040904E4 (U.S. English,
// Windows Latin 1) as name, NUL, value, NUL pairs, ended by an empty name.
#pragma once

#include <array>
#include <cstring>

#include "quorlin/platform/win_types.h"

// ---- string tables ----

struct QuorlinStringResource {
  UINT id;
  const char* text;
};

#define QUORLIN_STRING_TABLE_SYMBOL "QuorlinStringTable"

// Usage, in exactly one source file of a module:
//   QUORLIN_STRING_TABLE({1, "Quorlin Control"}, {2, "Quorlin Property Page"});
#define QUORLIN_STRING_TABLE(...)                                                          \
  extern "C" QUORLIN_EXPORT const QuorlinStringResource QuorlinStringTable[] = {__VA_ARGS__, \
                                                                               {0, nullptr}}

// ---- bitmaps ----

// A bitmap resource is drawn by its own module when it is loaded: `paint`
// draws the picture into a device context holding a `width` x `height`
// 32-bit bitmap that starts white.
struct QuorlinBitmapResource {
  UINT id;
  int width;
  int height;
  void (*paint)(HANDLE dc, int width, int height);
};

#define QUORLIN_BITMAP_TABLE_SYMBOL "QuorlinBitmapTable"
// The largest side of a bitmap resource.
constexpr int QUORLIN_MAX_BITMAP_SIDE = 4096;

// Usage, in exactly one source file of a module:
//   QUORLIN_BITMAP_TABLE({203, 48, 32, paintLogo});
#define QUORLIN_BITMAP_TABLE(...)                                                          \
  extern "C" QUORLIN_EXPORT const QuorlinBitmapResource QuorlinBitmapTable[] = {__VA_ARGS__, \
                                                                               {0, 0, 0, nullptr}}

// ---- version information ----

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VOS_UNKNOWN = 0;
constexpr DWORD VFT_DLL = 0x2;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;  // major in the high word, minor in the low word
  DWORD dwFileVersionLS;  // build, then revision
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

#define QUORLIN_VERSION_SECTION ".quorlin.version"
constexpr char QUORLIN_VERSION_MAGIC[4] = {'Q', 'V', 'E', 'R'};
// The one translation of the strings, as VerQueryValueA names it.
#define QUORLIN_VERSION_TRANSLATION "040904E4"
// The largest version block read from a file.
constexpr DWORD QUORLIN_MAX_VERSION_BYTES = 1u << 16;

namespace quorlin::platform {

// A version block as laid out in the section, with `N` bytes of strings.
template <size_t N>
struct VersionResource {
  char magic[4];
  DWORD size;
  VS_FIXEDFILEINFO fixed;
  char strings[N];
};

// Builds a version block from the fixed information and the strings, given
// as one literal of "Name\0Value\0" pairs (its own final NUL ends the list).
template <size_t N>
constexpr VersionResource<N> makeVersionResource(const VS_FIXEDFILEINFO& fixed,
                                                 const char (&strings)[N]) {
  VersionResource<N> block{};
  for (size_t i = 0; i < 4; ++i) block.magic[i] = QUORLIN_VERSION_MAGIC[i];
  block.size = static_cast<DWORD>(sizeof(VersionResource<N>));
  block.fixed = fixed;
  for (size_t i = 0; i < N; ++i) block.strings[i] = strings[i];
  return block;
}

}  // namespace quorlin::platform

// Puts a version block into the module's version section, e.g.
//   QUORLIN_VERSION_RESOURCE(VERSION, makeVersionResource(fixed, "CompanyName\0Corvalen\0"));
#define QUORLIN_VERSION_RESOURCE(name, block) \
  [[gnu::section(QUORLIN_VERSION_SECTION), gnu::used]] constexpr auto name = block

extern "C" {

// Copies string `id` of the module into `buffer`, cut to `size` - 1
// characters and terminated; returns the characters copied, 0 when the
// module has no such string.
QUORLIN_EXPORT int WINAPI LoadStringA(HMODULE module, UINT id, char* buffer, int size);

// Bitmap `name` (an id made with MAKEINTRESOURCEA) of the module, freshly
// drawn; the caller deletes it. 0 when the module has no such bitmap
// (ERROR_RESOURCE_DATA_NOT_FOUND) or its size is out of range.
QUORLIN_EXPORT HANDLE WINAPI LoadBitmapA(HMODULE module, const char* name);

// The size of the file's version block; 0 when the file has none (last
// error ERROR_RESOURCE_TYPE_NOT_FOUND), is not a module of this platform
// (ERROR_BAD_FORMAT) or cannot be read. `handle` is set to 0.
QUORLIN_EXPORT DWORD WINAPI GetFileVersionInfoSizeA(const char* path, DWORD* handle);
QUORLIN_EXPORT BOOL WINAPI GetFileVersionInfoA(const char* path, DWORD handle, DWORD size,
                                               void* data);
// Looks into a version block: "\\" gives the VS_FIXEDFILEINFO (`length` its
// bytes), "\\VarFileInfo\\Translation" the language and code page as two
// WORDs, "\\StringFileInfo\\040904E4\\Name" a string (`length` its
// characters with the NUL). FALSE when the block has no such entry.
QUORLIN_EXPORT BOOL WINAPI VerQueryValueA(const void* block, const char* subBlock, void** value,
                                          UINT* length);

}  // extern "C"

constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
