// The control's automation surface: the identifiers of its type library
// QUORLINLib, the DISPIDs of its properties, methods and events, and the
// values of its enumerations.
#pragma once

#include "quorlin/platform/typelib.h"

namespace quorlin::control {

// Identifiers of the type library, the dispatch interface, the event interface, the control's
// class and its property page. create asks the module's class factory for CLSID_Quorlin, so each
// identifier must match the control module exactly.
inline constexpr GUID LIBID_QUORLINLib{0xa5bb5345, 0xc819, 0x41b0, {0xb8, 0x81, 0xc7, 0x4e, 0x4e, 0x2b, 0x16, 0x6c}};
inline constexpr IID DIID__DQuorlin{0x8a746b32, 0x6fd8, 0x4c59, {0x9e, 0x0e, 0x2f, 0x8b, 0xd2, 0xe9, 0x2e, 0x1e}};
inline constexpr IID DIID__DQuorlinEvents{0x37ffcc0c, 0xb364, 0x4752, {0xa5, 0x35, 0xa9, 0x0e, 0x07, 0x84, 0xa8, 0x2a}};
inline constexpr CLSID CLSID_Quorlin{0x64de5005, 0xb6b0, 0x4a96, {0x91, 0xce, 0x43, 0x05, 0xa0, 0x5a, 0x57, 0xbc}};
inline constexpr CLSID CLSID_QuorlinPropPage{0xb90745c1, 0x98f1, 0x4960, {0x9d, 0x2f, 0x3c, 0x66, 0x7f, 0x51, 0x80, 0x72}};

// _DQuorlin
constexpr DISPID DISPID_ACTION = 1;
// Property and method DISPIDs run from 1 to 32 without gaps. Hosts can instead look a member up by
// name through HostedControl::dispid, which asks the control itself.
constexpr DISPID DISPID_DITHER_ALL_PICTURES = 2;
constexpr DISPID DISPID_FILE_NAME = 3;
constexpr DISPID DISPID_FILL_POLYGONS = 4;
constexpr DISPID DISPID_FILTER_PATH = 5;
constexpr DISPID DISPID_INTERNET_ENABLE = 6;
constexpr DISPID DISPID_KEEP_VECTOR_COLORS = 7;
constexpr DISPID DISPID_MONOCHROME = 8;
constexpr DISPID DISPID_NO_WARNING_BOXES = 9;
constexpr DISPID DISPID_PAGE_NUMBER = 10;
constexpr DISPID DISPID_RASTER_SCALE = 11;
constexpr DISPID DISPID_SHOW_SCROLL_BARS = 12;
constexpr DISPID DISPID_USE_PRINTER_DIALOG_BOX = 13;
constexpr DISPID DISPID_VIEW_FLAG = 14;
constexpr DISPID DISPID_VIEW_ROTATION = 15;
constexpr DISPID DISPID_ZOOM_LEFT = 16;
constexpr DISPID DISPID_ZOOM_TOP = 17;
constexpr DISPID DISPID_X1 = 18;
constexpr DISPID DISPID_X2 = 19;
constexpr DISPID DISPID_Y1 = 20;
constexpr DISPID DISPID_Y2 = 21;
constexpr DISPID DISPID_FILTER_SETUP_ENABLE = 22;
constexpr DISPID DISPID_ENABLE_CONTEXT_MENU = 23;
constexpr DISPID DISPID_QUICK_VIEW_TYPE = 24;
constexpr DISPID DISPID_QV_WIDTH = 25;
constexpr DISPID DISPID_QV_HEIGHT = 26;
constexpr DISPID DISPID_QV_MONO = 27;
constexpr DISPID DISPID_BMP = 28;
constexpr DISPID DISPID_HDC = 29;
constexpr DISPID DISPID_GET_NUM_PAGES = 30;
constexpr DISPID DISPID_FILTER_LIST = 31;
constexpr DISPID DISPID_ABORT_OPERATION = 32;

// _DQuorlinEvents
constexpr DISPID EVENT_CLICK_IN = 1;
// Event DISPIDs as they arrive in EventSink::Invoke. The sink takes each event's name from the
// event interface, not from these constants.
constexpr DISPID EVENT_CLICK_OUT = 2;
constexpr DISPID EVENT_PROGRESS = 3;
constexpr DISPID EVENT_VIEW_COMPLETE = 4;

// enumAction
constexpr int16_t rNone = 0;
// The enumAction values run from 0 to 14, typed int16_t like the other enumerations' values in
// this file.
constexpr int16_t rView = 1;
constexpr int16_t rBreak = 2;
constexpr int16_t rZoomAll = 3;
constexpr int16_t rZoom11 = 4;
constexpr int16_t rZoomWidth = 5;
constexpr int16_t rZoomUp = 6;
constexpr int16_t rZoomDown = 7;
constexpr int16_t rZoomWindow = 8;
constexpr int16_t rZoomArea = 9;
constexpr int16_t rPan = 10;
constexpr int16_t rRotate = 11;
constexpr int16_t rPrint = 12;
constexpr int16_t rRefresh = 13;
constexpr int16_t rMakeQV = 14;

// enumRasterScale
constexpr int16_t RASTER_SCALE_NORMAL = 0;
// The enumRasterScale values run from 0 to 2.
constexpr int16_t RASTER_SCALE_PRESERVE_BLACK = 1;
constexpr int16_t RASTER_SCALE_TO_GRAY = 2;

// enumQVType
constexpr int16_t QV_TYPE_WHOLE = 0;
// The enumQVType values are 0 and 1.
constexpr int16_t QV_TYPE_DISPLAY = 1;

// The library, with every interface, class and enumeration.
const com::TypeLibrary& quorlinTypeLibrary();
// The control's class entry in the library. A TypeLibCoClass's defaultSource is what attach takes
// as the event interface to advise.
const com::TypeLibCoClass& quorlinClass();

}  // namespace quorlin::control
