// The records the engine shares with the control and the customisation
// library: the control's one document record, laid out as a plug-in
// FileRequest for every field both name, and the render request. They are
// declared here, in the lowest module that reads them. Layouts are
// byte-exact and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/win_types.h"

namespace quorlin {

// Kinds the engine may report besides the plug-in kinds 1, 2 and 8.
constexpr uint16_t KIND_DRAWING = 4;
constexpr uint16_t KIND_LOADED_DATA = 16;
constexpr uint16_t KIND_DRAWING_EX = 32;

// Open flags at offset 432: the low byte is the plug-ins' `sourceFlags`.
constexpr uint32_t OPEN_DITHER_ALL_PICTURES = 0x02;
constexpr uint32_t OPEN_NO_WARNING_BOXES = 0x20;

// The engine's progress callback into the control: context, an ignored
// value and the percentage; nonzero to go on.
using EngineProgressProc = int32_t(WINAPIV*)(int32_t context, int32_t, int32_t percent);

struct DocumentRecord {
  char fileName[260];
  DWORD progress;  // the engine's own callback, handed to plug-ins
  uint32_t cleared264;
  uint16_t kind;
  char formatText[64];
  char compressionText[18];
  int32_t width;
  int32_t height;
  int32_t colors;
  int32_t reserved364;
  int32_t reserved368;
  uint32_t fileSize;
  uint8_t engineArea376[8];
  int32_t drawingPageCount;  // kinds 4 and 32
  HGLOBAL drawingData;       // kinds 4 and 32
  int32_t pageCount;         // kinds 1, 2 and 8
  HGLOBAL pageTable;         // kinds 1, 2 and 8
  int32_t loadedPageCount;   // kind 16
  HGLOBAL loadedData;        // kind 16
  uint8_t engineArea408[8];
  HGLOBAL docState;
  uint8_t engineArea420[4];
  HGLOBAL memoryImage;
  uint8_t engineArea428[4];
  uint32_t openFlags;
  int32_t acceptedFilter;  // engine: index of the filter that read the file, -1 for none
  uint8_t engineArea440[12];
  DWORD progressProc;     // pointer handle of the control's EngineProgressProc
  DWORD progressContext;  // passed back to it as its first argument
  uint8_t engineArea460[12];
};
static_assert(sizeof(DocumentRecord) == 472);
static_assert(sizeof(DocumentRecord) == sizeof(FileRequest));
static_assert(offsetof(DocumentRecord, progress) == offsetof(FileRequest, progress));
static_assert(offsetof(DocumentRecord, kind) == offsetof(FileRequest, kind));
static_assert(offsetof(DocumentRecord, formatText) == offsetof(FileRequest, formatText));
static_assert(offsetof(DocumentRecord, compressionText) == offsetof(FileRequest, compressionText));
static_assert(offsetof(DocumentRecord, width) == offsetof(FileRequest, width));
static_assert(offsetof(DocumentRecord, height) == offsetof(FileRequest, height));
static_assert(offsetof(DocumentRecord, colors) == offsetof(FileRequest, colors));
static_assert(offsetof(DocumentRecord, fileSize) == offsetof(FileRequest, fileSize));
static_assert(offsetof(DocumentRecord, drawingPageCount) == 384);
static_assert(offsetof(DocumentRecord, drawingData) == 388);
static_assert(offsetof(DocumentRecord, pageCount) == offsetof(FileRequest, pageCount));
static_assert(offsetof(DocumentRecord, pageTable) == offsetof(FileRequest, pageTable));
static_assert(offsetof(DocumentRecord, loadedPageCount) == 400);
static_assert(offsetof(DocumentRecord, loadedData) == 404);
static_assert(offsetof(DocumentRecord, docState) == offsetof(FileRequest, docState));
static_assert(offsetof(DocumentRecord, memoryImage) == offsetof(FileRequest, memoryImage));
static_assert(offsetof(DocumentRecord, openFlags) == offsetof(FileRequest, sourceFlags));
static_assert(offsetof(DocumentRecord, acceptedFilter) == 436);
static_assert(offsetof(DocumentRecord, progressProc) == 452);
static_assert(offsetof(DocumentRecord, progressContext) == 456);

// Render flags at offset 100.
constexpr uint32_t RENDER_NO_POLYGON_FILL = 0x01;
constexpr uint32_t RENDER_SCALE_TO_GRAY = 0x02;
constexpr uint32_t RENDER_PRESERVE_BLACK = 0x04;
constexpr uint32_t RENDER_KEEP_VECTOR_COLORS = 0x08;
constexpr uint32_t RENDER_SCREEN = 0x20;

struct RenderParams {
  HANDLE deviceContext;  // 0 for a quick view
  uint32_t background;   // COLORREF
  uint32_t foreground;   // COLORREF
  uint8_t zero12[24];
  int32_t loadedDataKind;  // 1 for kind 16
  int32_t pageNumber;
  int32_t drawingPageNumber;
  DWORD destination;  // pointer handle of a RECT: left, top, right, bottom
  uint8_t zero52[12];
  double scaleX;
  double scaleY;
  int32_t sourceX;
  int32_t sourceY;
  uint8_t zero88[12];
  uint32_t flags;
  double rotation;  // degrees, clockwise
  uint32_t rotatedWidth;
  uint32_t rotatedHeight;
  uint8_t zero120[40];
};
static_assert(sizeof(RenderParams) == 160);
static_assert(offsetof(RenderParams, background) == 4);
static_assert(offsetof(RenderParams, foreground) == 8);
static_assert(offsetof(RenderParams, loadedDataKind) == 36);
static_assert(offsetof(RenderParams, pageNumber) == 40);
static_assert(offsetof(RenderParams, drawingPageNumber) == 44);
static_assert(offsetof(RenderParams, destination) == 48);
static_assert(offsetof(RenderParams, scaleX) == 64);
static_assert(offsetof(RenderParams, scaleY) == 72);
static_assert(offsetof(RenderParams, sourceX) == 80);
static_assert(offsetof(RenderParams, sourceY) == 84);
static_assert(offsetof(RenderParams, flags) == 100);
static_assert(offsetof(RenderParams, rotation) == 104);
static_assert(offsetof(RenderParams, rotatedWidth) == 112);
static_assert(offsetof(RenderParams, rotatedHeight) == 116);

}  // namespace quorlin
