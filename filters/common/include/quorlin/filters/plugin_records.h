// The records, codes and callbacks that every filter plug-in shares with the
// engine. Layouts are byte-exact: they cross module boundaries, so every
// named field's offset is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorlin/platform/kernel.h"
#include "quorlin/platform/win_types.h"

namespace quorlin {

constexpr uint16_t KIND_COLOR_RASTER = 1;
constexpr uint16_t KIND_MONO_RASTER = 2;
constexpr uint16_t KIND_DOCUMENT = 8;

constexpr uint8_t SOURCE_IN_MEMORY = 4;  // `sourceFlags` bit: the file is in `memoryImage`

// Percentage done; nonzero to go on, 0 to stop.
using ProgressProc = int32_t(WINAPI*)(int32_t percent);
// progressArg, 0, percentage, 0; the result is not looked at.
using SaveProgressProc = int32_t(WINAPIV*)(int32_t arg, int32_t, int32_t percent, int32_t);

struct FilterDescriptor {
  char designer[48];
  char name[48];
  uint16_t version;  // major in bits 8-15, minor in 4-7, revision letter in 0-3
  char extension[260];
  char fileTypeText[48];
  uint16_t kind;
  int32_t priority;
  int32_t excluded;
  int32_t hasSetup;
  char modulePath[260];  // engine: the plug-in's file, for hosts that call it directly
  uint8_t engineArea680[132];
  int32_t writerCode;  // DIB_WRITER_CODE for the plug-in that writes pictures
  uint8_t engineArea816[8];
};
static_assert(sizeof(FilterDescriptor) == 824);
static_assert(offsetof(FilterDescriptor, name) == 48);
static_assert(offsetof(FilterDescriptor, version) == 96);
static_assert(offsetof(FilterDescriptor, extension) == 98);
static_assert(offsetof(FilterDescriptor, fileTypeText) == 358);
static_assert(offsetof(FilterDescriptor, kind) == 406);
static_assert(offsetof(FilterDescriptor, priority) == 408);
static_assert(offsetof(FilterDescriptor, excluded) == 412);
static_assert(offsetof(FilterDescriptor, hasSetup) == 416);
static_assert(offsetof(FilterDescriptor, modulePath) == 420);
static_assert(offsetof(FilterDescriptor, writerCode) == 812);

// The request record. Plug-ins use its first 433 bytes; the rest is the
// engine's and the control's, so that the control's 472-byte document record
// can be passed as one of these.
struct FileRequest {
  char fileName[260];
  DWORD progress;  // pointer handle of a ProgressProc; 0 for none
  uint32_t reserved264;
  uint16_t kind;
  char formatText[64];
  char compressionText[18];
  int32_t width;
  int32_t height;
  int32_t colors;
  int32_t reserved364;
  int32_t reserved368;
  uint32_t fileSize;
  uint8_t engineArea376[16];
  int32_t pageCount;
  HGLOBAL pageTable;
  uint8_t engineArea400[16];
  HGLOBAL docState;
  uint8_t reserved420[4];
  HGLOBAL memoryImage;
  uint8_t reserved428[4];
  uint8_t sourceFlags;
  uint8_t openFlagsHigh[3];
  uint8_t engineArea436[36];
};
static_assert(sizeof(FileRequest) == 472);
static_assert(offsetof(FileRequest, progress) == 260);
static_assert(offsetof(FileRequest, kind) == 268);
static_assert(offsetof(FileRequest, formatText) == 270);
static_assert(offsetof(FileRequest, compressionText) == 334);
static_assert(offsetof(FileRequest, width) == 352);
static_assert(offsetof(FileRequest, height) == 356);
static_assert(offsetof(FileRequest, colors) == 360);
static_assert(offsetof(FileRequest, reserved364) == 364);
static_assert(offsetof(FileRequest, reserved368) == 368);
static_assert(offsetof(FileRequest, fileSize) == 372);
static_assert(offsetof(FileRequest, pageCount) == 392);
static_assert(offsetof(FileRequest, pageTable) == 396);
static_assert(offsetof(FileRequest, docState) == 416);
static_assert(offsetof(FileRequest, memoryImage) == 424);
static_assert(offsetof(FileRequest, sourceFlags) == 432);
constexpr size_t FILE_REQUEST_PLUGIN_BYTES = 433;

struct PageEntry {
  uint8_t reserved0[8];
  int32_t width;
  int32_t height;
  uint8_t reserved16[16];
  HGLOBAL image;
  HPALETTE palette;
  int32_t bounds[4];  // left, top, right, bottom
};
static_assert(sizeof(PageEntry) == 56);
static_assert(offsetof(PageEntry, width) == 8);
static_assert(offsetof(PageEntry, height) == 12);
static_assert(offsetof(PageEntry, image) == 32);
static_assert(offsetof(PageEntry, palette) == 36);
static_assert(offsetof(PageEntry, bounds) == 40);

struct SaveRequest {
  int32_t imageType;  // 1: `image` is a packed device-independent bitmap
  uint8_t reserved4[4];
  HGLOBAL image;
  DWORD progress;  // pointer handle of a SaveProgressProc; 0 for none
  int32_t progressArg;
};
static_assert(sizeof(SaveRequest) == 20);
static_assert(offsetof(SaveRequest, image) == 8);
static_assert(offsetof(SaveRequest, progress) == 12);
static_assert(offsetof(SaveRequest, progressArg) == 16);

// The writer code of the plug-in whose SaveData writes a packed DIB as a file.
constexpr int32_t DIB_WRITER_CODE = 10;

// SaveData results.
constexpr int32_t SAVE_WRITTEN = 0;
constexpr int32_t SAVE_CANNOT_CREATE = 1;
constexpr int32_t SAVE_WRITE_FAILED = 3;

// The exports as the engine calls them.
using InitFilterProc = void(WINAPI*)(FilterDescriptor*, int32_t, int32_t);
using InitDocFilterProc = void(WINAPI*)(FilterDescriptor*);
using GetFileInfoProc = int32_t(WINAPI*)(FileRequest*);
using GetFileProc = int32_t(WINAPI*)(FileRequest*, int32_t);
using GetDocInfoProc = int32_t(WINAPI*)(FileRequest*);
using GetDocPageProc = int32_t(WINAPI*)(FileRequest*, int32_t page);
using QueryCompressionProc = int32_t(WINAPI*)(int32_t* answer, HGLOBAL picture, int32_t question);
using SaveDataProc = int32_t(WINAPI*)(const char* path, SaveRequest*);

inline void reportSaveProgress(const SaveRequest& request, int32_t percent) {
  if (request.progress == 0) return;
  auto proc = reinterpret_cast<SaveProgressProc>(QuorlinResolvePointer(request.progress));
  if (proc) proc(request.progressArg, 0, percent, 0);
}

// Copies a text with its NUL into a fixed field, leaving the bytes after it
// as they were; a text too long for the field is cut so that the NUL fits.
template <size_t N>
void copyText(char (&field)[N], const char* text) {
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < N; ++i) field[i] = text[i];
  field[i] = '\0';
}

}  // namespace quorlin
