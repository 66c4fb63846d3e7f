// The rendering engine's entry points, as the control binds them by ordinal.
#pragma once

#include <cstdint>

#include "quorlin/engine/records.h"
#include "quorlin/filters/plugin_records.h"
#include "quorlin/platform/win_types.h"

namespace quorlin::engine_ordinal {
constexpr WORD EngineStart = 1;
constexpr WORD EngineStop = 2;
constexpr WORD GetFilterList = 4;
constexpr WORD SetupFilter = 5;
constexpr WORD OpenDocument = 6;
constexpr WORD LoadDocument = 7;
constexpr WORD SelectPage = 8;
constexpr WORD SelectDrawingPage = 9;
constexpr WORD CloseDocument = 10;
constexpr WORD GetInitialView = 11;
constexpr WORD RenderPage = 12;
constexpr WORD RotatePage = 18;
constexpr WORD GetDocumentPalette = 24;
constexpr WORD EnableInternet = 55;
constexpr WORD GetPageSize = 61;
constexpr WORD MakeQuickView = 62;
}  // namespace quorlin::engine_ordinal

// LoadDocument results other than 0 (loaded).
constexpr int32_t ENGINE_LOAD_NOT_OPENED = 1;  // no OpenDocument accepted the record
constexpr int32_t ENGINE_LOAD_FAILED = 2;      // the filter could not read the file
constexpr int32_t ENGINE_LOAD_STOPPED = 3;     // the progress callback asked to stop

extern "C" {

using quorlin::DocumentRecord;
using quorlin::FilterDescriptor;
using quorlin::RenderParams;

// Loads every CVF32*.so of `folder` in name order; priorities and exclusions
// persist under `settings` (a subkey per filter). Nonzero on success.
QUORLIN_EXPORT int32_t WINAPI EngineStart(const char* folder, int32_t, int32_t, HKEY settings);
QUORLIN_EXPORT int32_t WINAPI EngineStop();
QUORLIN_EXPORT FilterDescriptor* WINAPI GetFilterList(int32_t* count);
QUORLIN_EXPORT int32_t WINAPI SetupFilter(HANDLE window, int32_t filter, int32_t, HKEY settings);
QUORLIN_EXPORT int32_t WINAPI OpenDocument(int32_t filter, DocumentRecord* record, int32_t);
QUORLIN_EXPORT int32_t WINAPI LoadDocument(DocumentRecord* record);
QUORLIN_EXPORT int32_t WINAPI SelectPage(DocumentRecord* record, int32_t page);
QUORLIN_EXPORT int32_t WINAPI SelectDrawingPage(DocumentRecord* record, int32_t page);
QUORLIN_EXPORT int32_t WINAPI CloseDocument(DocumentRecord* record);
QUORLIN_EXPORT int32_t WINAPI GetInitialView(DocumentRecord* record, int32_t* view, int32_t);
QUORLIN_EXPORT int32_t WINAPI RenderPage(RenderParams* params, DocumentRecord* record);
QUORLIN_EXPORT int32_t WINAPI RotatePage(DocumentRecord* record, double angle, int32_t page,
                                         uint32_t* width, uint32_t* height);
QUORLIN_EXPORT HPALETTE WINAPI GetDocumentPalette(DocumentRecord* record, int32_t);
QUORLIN_EXPORT int32_t WINAPI EnableInternet();
QUORLIN_EXPORT int32_t WINAPI GetPageSize(DocumentRecord* record, int32_t page, uint32_t* width,
                                          uint32_t* height);
QUORLIN_EXPORT int32_t WINAPI MakeQuickView(DocumentRecord* record, int32_t width, int32_t height,
                                            int32_t mono, const char* path, RenderParams* params);

}  // extern "C"

// The same entry points as pointer types, for binding by ordinal.
namespace quorlin::engine_proc {
using EngineStart = decltype(&::EngineStart);
using EngineStop = decltype(&::EngineStop);
using GetFilterList = decltype(&::GetFilterList);
using SetupFilter = decltype(&::SetupFilter);
using OpenDocument = decltype(&::OpenDocument);
using LoadDocument = decltype(&::LoadDocument);
using SelectPage = decltype(&::SelectPage);
using SelectDrawingPage = decltype(&::SelectDrawingPage);
using CloseDocument = decltype(&::CloseDocument);
using GetInitialView = decltype(&::GetInitialView);
using RenderPage = decltype(&::RenderPage);
using RotatePage = decltype(&::RotatePage);
using GetDocumentPalette = decltype(&::GetDocumentPalette);
using EnableInternet = decltype(&::EnableInternet);
using GetPageSize = decltype(&::GetPageSize);
using MakeQuickView = decltype(&::MakeQuickView);
}  // namespace quorlin::engine_proc
