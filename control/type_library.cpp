// QUORLINLib, version 1.0, held as data.
#include "quorlin/control/type_library.h"

namespace quorlin::control {
namespace {

using com::MemberKind;
using com::TypeLibEnum;
using com::TypeLibEnumValue;
using com::TypeLibInterface;
using com::TypeLibMember;
using com::TypeLibParam;

// Short aliases keep each row of the member tables on one line: P marks a property, M a method, E
// an event.
constexpr MemberKind P = MemberKind::Property;
constexpr MemberKind M = MemberKind::Method;
constexpr MemberKind E = MemberKind::Event;

// Each row gives the dispatch id, name, kind, VARIANT type, the type name the library shows and a
// help string; for methods the type is the return type. The type names enumAction, enumRasterScale
// and enumQVType are the same strings as names in ENUMS below, so renaming an enum means changing
// them here too.
constexpr TypeLibMember DISPATCH_MEMBERS[] = {
    {DISPID_ACTION, "Action", P, VT_I2, "enumAction", "The view action to carry out at the next paint"},
    {DISPID_DITHER_ALL_PICTURES, "DitherAllPictures", P, VT_I2, "short", "Nonzero: dither every picture at the next load"},
    {DISPID_FILE_NAME, "FileName", P, VT_BSTR, "BSTR", "The document that the next rView opens"},
    {DISPID_FILL_POLYGONS, "FillPolygons", P, VT_BOOL, "BOOL", "Fill the polygons of drawings"},
    {DISPID_FILTER_PATH, "FilterPath", P, VT_BSTR, "BSTR", "The folder of the filter plug-ins; a blank gives the default"},
    {DISPID_INTERNET_ENABLE, "InternetEnable", P, VT_BOOL, "BOOL", "Allow the engine to reach the internet"},
    {DISPID_KEEP_VECTOR_COLORS, "KeepVectorColors", P, VT_BOOL, "BOOL", "Draw vectors in their own colours"},
    {DISPID_MONOCHROME, "Monochrome", P, VT_BOOL, "BOOL", "Draw drawings in one colour"},
    {DISPID_NO_WARNING_BOXES, "NoWarningBoxes", P, VT_BOOL, "BOOL", "Load without warning boxes"},
    {DISPID_PAGE_NUMBER, "PageNumber", P, VT_I4, "long", "The page shown, counted from 0"},
    {DISPID_RASTER_SCALE, "RasterScale", P, VT_I2, "enumRasterScale", "How raster pages are scaled down"},
    {DISPID_SHOW_SCROLL_BARS, "ShowScrollBars", P, VT_BOOL, "BOOL", "Show the scroll bars"},
    {DISPID_USE_PRINTER_DIALOG_BOX, "UsePrinterDialogBox", P, VT_BOOL, "BOOL", "Ask for the printer before printing"},
    {DISPID_VIEW_FLAG, "ViewFlag", P, VT_I2, "short", "View option bits"},
    {DISPID_VIEW_ROTATION, "ViewRotation", P, VT_R8, "double", "The page rotation in degrees"},
    {DISPID_ZOOM_LEFT, "ZoomLeft", P, VT_R8, "double", "The page column at the view's left edge"},
    {DISPID_ZOOM_TOP, "ZoomTop", P, VT_R8, "double", "The page line at the view's top edge"},
    {DISPID_X1, "x1", P, VT_I4, "long", "Left edge of the zoom area"},
    {DISPID_X2, "x2", P, VT_I4, "long", "Right edge of the zoom area"},
    {DISPID_Y1, "y1", P, VT_I4, "long", "Top edge of the zoom area"},
    {DISPID_Y2, "y2", P, VT_I4, "long", "Bottom edge of the zoom area"},
    {DISPID_FILTER_SETUP_ENABLE, "FilterSetupEnable", P, VT_BOOL, "BOOL", "Allow filter setup in the Filters dialog"},
    {DISPID_ENABLE_CONTEXT_MENU, "EnableContextMenu", P, VT_BOOL, "BOOL", "Offer the context menu"},
    {DISPID_QUICK_VIEW_TYPE, "QuickViewType", P, VT_I2, "enumQVType", "What a quick view shows"},
    {DISPID_QV_WIDTH, "QVWidth", P, VT_I4, "long", "Quick-view width in pixels"},
    {DISPID_QV_HEIGHT, "QVHeight", P, VT_I4, "long", "Quick-view height in pixels"},
    {DISPID_QV_MONO, "QVMono", P, VT_BOOL, "BOOL", "Make quick views in black and white"},
    {DISPID_BMP, "Bmp", P, VT_DISPATCH, "IPictureDisp*", "The picture of the latest render"},
    {DISPID_HDC, "hDC", P, VT_I4, "long", "The device context of the latest render"},
    {DISPID_BACKCOLOR, "BackColor", P, VT_UI4, "OLE_COLOR", "The background colour"},
    {DISPID_BORDERSTYLE, "BorderStyle", P, VT_I2, "short", "The border: 0 none, 1 single"},
    {DISPID_FORECOLOR, "ForeColor", P, VT_UI4, "OLE_COLOR", "The foreground colour"},
    {DISPID_GET_NUM_PAGES, "GetNumPages", M, VT_I4, "long", "The page count of the loaded document"},
    {DISPID_FILTER_LIST, "FilterList", M, VT_VOID, "void", "Shows the Filters dialog"},
    {DISPID_ABORT_OPERATION, "AbortOperation", M, VT_VOID, "void", "Stops the running engine operation"},
    {DISPID_ABOUTBOX, "AboutBox", M, VT_VOID, "void", "Shows the About box"},
};

// Parameter lists give name, VARIANT type and type name; ClickIn and ClickOut share CLICK_PARAMS,
// so both pass the same button and pixel position arguments.
constexpr TypeLibParam CLICK_PARAMS[] = {
    {"button", VT_I2, "short"}, {"x", VT_I4, "OLE_XPOS_PIXELS"}, {"y", VT_I4, "OLE_YPOS_PIXELS"}};
constexpr TypeLibParam PROGRESS_PARAMS[] = {{"percent", VT_I2, "short"}};
// ViewComplete's only argument, status, is the one the input tests read as argument 0.
constexpr TypeLibParam VIEW_COMPLETE_PARAMS[] = {{"status", VT_I2, "short"}};

// Event rows use the dispatch-row layout, with every event returning void and its parameter array
// last.
constexpr TypeLibMember EVENT_MEMBERS[] = {
    {EVENT_CLICK_IN, "ClickIn", E, VT_VOID, "void", "A mouse button went down", CLICK_PARAMS},
    {EVENT_CLICK_OUT, "ClickOut", E, VT_VOID, "void", "A mouse button went up", CLICK_PARAMS},
    {EVENT_PROGRESS, "Progress", E, VT_VOID, "void", "Progress of a load or a render", PROGRESS_PARAMS},
    {EVENT_VIEW_COMPLETE, "ViewComplete", E, VT_VOID, "void", "A paint ended", VIEW_COMPLETE_PARAMS},
};

// The coclass below takes these two by address, INTERFACES[0] then INTERFACES[1], so reordering
// this array changes which interface fills which place.
constexpr TypeLibInterface INTERFACES[] = {
    {"_DQuorlin", DIID__DQuorlin, "Dispatch interface for Quorlin Control", DISPATCH_MEMBERS},
    {"_DQuorlinEvents", DIID__DQuorlinEvents, "Event interface for Quorlin Control", EVENT_MEMBERS},
};

// Each value row holds the name, the numeric value and the display text; only the zoom entries
// have display text that differs from the name.
constexpr TypeLibEnumValue ACTIONS[] = {
    {"rNone", rNone, "rNone"},          {"rView", rView, "rView"},
    {"rBreak", rBreak, "rBreak"},       {"rZoomAll", rZoomAll, "rZoom All"},
    {"rZoom11", rZoom11, "rZoom 1:1"},  {"rZoomWidth", rZoomWidth, "rZoom Width"},
    {"rZoomUp", rZoomUp, "rZoom Up"},   {"rZoomDown", rZoomDown, "rZoom Down"},
    {"rZoomWindow", rZoomWindow, "rZoom Window"}, {"rZoomArea", rZoomArea, "rZoom Area"},
    {"rPan", rPan, "rPan"},             {"rRotate", rRotate, "rRotate"},
    {"rPrint", rPrint, "rPrint"},       {"rRefresh", rRefresh, "rRefresh"},
    {"rMakeQV", rMakeQV, "rMakeQV"},
};
// The choices for the RasterScale property, whose row names enumRasterScale as its type.
constexpr TypeLibEnumValue RASTER_SCALES[] = {
    {"Normal", RASTER_SCALE_NORMAL, "Normal"},
    {"PreserveBlack", RASTER_SCALE_PRESERVE_BLACK, "Preserve Black"},
    {"ScaletoGray", RASTER_SCALE_TO_GRAY, "Scale to Gray"},
};
// What QuickViewType may hold; here the display texts are longer than the names.
constexpr TypeLibEnumValue QUICK_VIEW_TYPES[] = {
    {"Whole", QV_TYPE_WHOLE, "Whole Image"},
    {"Display", QV_TYPE_DISPLAY, "Displayed Image"},
};
// These two enums give literal values rather than named constants.
constexpr TypeLibEnumValue COMPRESSIONS[] = {
    {"None", 0, "None"}, {"CCITTG4", 1, "CCITTG4"}, {"LZW", 2, "LZW"}};
constexpr TypeLibEnumValue SCALINGS[] = {{"Fit", 0, "Fit"}};

// The names here are what member rows give as their type name.
constexpr TypeLibEnum ENUMS[] = {
    {"enumAction", ACTIONS},           {"enumRasterScale", RASTER_SCALES},
    {"enumQVType", QUICK_VIEW_TYPES},    {"enumCompression", COMPRESSIONS},
    {"enumScaling", SCALINGS},
};

// The library holds a single coclass, the one quorlinClass returns.
constexpr com::TypeLibCoClass CLASSES[] = {
    {"Quorlin", CLSID_Quorlin, "Quorlin Control", &INTERFACES[0], &INTERFACES[1]},
};

constexpr com::TypeLibrary TYPE_LIBRARY{"QUORLINLib", LIBID_QUORLINLib, 1, 0,
                                    "quorlin ActiveX Control module", "quorlin.hlp",
                                    INTERFACES, ENUMS, CLASSES};

}  // namespace

// Both functions return references to namespace-scope constexpr objects, which live for the whole
// program, so callers may keep them.
const com::TypeLibrary& quorlinTypeLibrary() { return TYPE_LIBRARY; }
const com::TypeLibCoClass& quorlinClass() { return CLASSES[0]; }

}  // namespace quorlin::control
