// Templates 1, 200 and 205 as data: positions in dialog units (left, top,
// width, height), 8-point "MS Sans Serif".
#include "dialog_templates.h"

#include <array>

namespace quorlin::control {
namespace {

using platform::DialogItemKind;
using platform::DialogItemTemplate;
using K = DialogItemKind;

// Every template uses this face and size. Dialog units scale with the dialog font, so all
// rectangles below change size with it.
constexpr const char* DIALOG_FONT = "MS Sans Serif";
constexpr int DIALOG_POINTS = 8;
// Both modal templates take this style. The property page instead uses WS_CHILD alone, so it has
// no caption or frame of its own.
constexpr DWORD MODAL_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// Check-box rows add only WS_TABSTOP as their own style bits.
constexpr DWORD CHECK_BOX = WS_TABSTOP;
// Rows with no control id of their own take -1.
constexpr int NO_ID = -1;

// Each std::array's count must be raised with every added row. A shorter list still compiles and
// leaves zero-filled items at the end, while a longer one does not compile. The picture's text
// "203" names bitmap 203, the logo drawn in about_logo.cpp.
constexpr std::array<DialogItemTemplate, 5> ABOUT_ITEMS{{
    {NO_ID, K::Picture, "203", 0, {10, 10, 33, 20}},
    {NO_ID, K::Label, "Quorlin Control, Version 1.54", 0, {50, 10, 159, 8}},
    {NO_ID, K::Label, "Made by the Quorlin developers", 0, {50, 25, 158, 8}},
    {IDOK, K::DefaultPushButton, "OK", WS_TABSTOP, {220, 7, 32, 14}},
    {NO_ID, K::Label, "Corvalen Software", 0, {50, 40, 80, 8}},
}};

// The raster-scale combo box is 67 units high because a drop-down list's height includes its
// opened list, not just the closed field.
constexpr std::array<DialogItemTemplate, 11> PAGE_ITEMS{{
    {NO_ID, K::GroupBox, "Display", 0, {7, 6, 242, 70}},
    {NO_ID, K::Label, "Raster Scale", 0, {16, 24, 42, 8}},
    {IDC_PAGE_RASTER_SCALE, K::ComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, {68, 22, 95, 67}},
    {IDC_PAGE_DITHER, K::CheckBox, "&Dither After Load", CHECK_BOX, {16, 46, 69, 10}},
    {IDC_PAGE_MONOCHROME, K::CheckBox, "&Monochrome", CHECK_BOX, {116, 46, 57, 10}},
    {IDC_PAGE_KEEP_VECTOR_COLORS, K::CheckBox, "&Keep Vector Colors", CHECK_BOX, {16, 60, 77, 10}},
    {IDC_PAGE_FILL_POLYGONS, K::CheckBox, "&Fill Polygons", CHECK_BOX, {116, 60, 55, 10}},
    {NO_ID, K::GroupBox, "Other", 0, {7, 84, 242, 49}},
    {IDC_PAGE_PRINTER_DIALOG, K::CheckBox, "&Use Printer Dialog", CHECK_BOX, {16, 100, 73, 10}},
    {IDC_PAGE_RUBBERBAND, K::CheckBox, "&Use Rubberband", CHECK_BOX, {116, 100, 70, 10}},
    {IDC_PAGE_NO_WARNINGS, K::CheckBox, "&No  Warning Boxes", CHECK_BOX, {16, 114, 77, 10}},
}};

// The up-down control must stay directly after the priority edit box. UDS_AUTOBUDDY takes the
// control just before it in the dialog's order as its buddy, and UDS_SETBUDDYINT then writes the
// position into that box as text. The labels here carry ids 222 to 230 rather than -1.
constexpr std::array<DialogItemTemplate, 20> FILTERS_ITEMS{{
    {IDC_FILTER_CLOSE, K::DefaultPushButton, "@Close", WS_TABSTOP, {87, 224, 50, 14}},
    {222, K::GroupBox, "@Description of Selected Filter", 0, {7, 7, 219, 98}},
    {224, K::Label, "@Filter File Type:", 0, {16, 48, 56, 8}},
    {IDC_FILTER_FILE_TYPE, K::SunkenText, "Static", SS_SUNKEN, {16, 60, 120, 10}},
    {223, K::Label, "@Filter Name:", 0, {16, 20, 46, 8}},
    {IDC_FILTER_NAME, K::SunkenText, "Static", SS_SUNKEN, {16, 32, 202, 10}},
    {226, K::Label, "@Designer:", 0, {16, 76, 38, 8}},
    {IDC_FILTER_DESIGNER, K::SunkenText, "Static", SS_SUNKEN, {15, 88, 120, 10}},
    {227, K::Label, "@Version:", 0, {154, 76, 34, 8}},
    {IDC_FILTER_VERSION, K::SunkenText, "Static", SS_SUNKEN, {154, 88, 63, 10}},
    {228, K::GroupBox, "@Configuration of Selected Filter", 0, {7, 108, 219, 44}},
    {229, K::Label, "@Search Priority", 0, {16, 123, 48, 8}},
    {IDC_FILTER_PRIORITY, K::Edit, "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, {71, 120, 30, 14}},
    {IDC_FILTER_PRIORITY_SPIN, K::UpDown, "Spin1", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
     {103, 120, 11, 14}},
    {IDC_FILTER_EXCLUDE, K::CheckBox, "@Exclude this Filter", CHECK_BOX, {16, 139, 76, 10}},
    {IDC_FILTER_SETUP, K::PushButton, "@Filter Setup...", WS_TABSTOP, {135, 120, 84, 14}},
    {225, K::Label, "@Extension", 0, {154, 48, 39, 8}},
    {IDC_FILTER_EXTENSION, K::SunkenText, "Static", SS_SUNKEN, {154, 60, 64, 10}},
    {IDC_FILTER_LIST, K::ListBox, "", WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP, {36, 172, 160, 43}},
    {230, K::Label, "@List of Available Filters:", 0, {47, 160, 80, 8}},
}};

}  // namespace

// The About box is placed 34 by 22 units in, and the Filters dialog at the origin. Each item array
// is passed whole, so its size sets how many items the dialog gets.
const platform::DialogTemplate ABOUT_TEMPLATE{MODAL_STYLE, {34, 22, 260, 66}, "About Quorlin Control",
                                              DIALOG_FONT, DIALOG_POINTS, ABOUT_ITEMS};
// The page is 256 by 140 units with no caption, and shows inside whatever window hosts it.
const platform::DialogTemplate PROP_PAGE_TEMPLATE{WS_CHILD, {0, 0, 256, 140}, "", DIALOG_FONT, DIALOG_POINTS,
                                                  PAGE_ITEMS};
const platform::DialogTemplate FILTERS_TEMPLATE{MODAL_STYLE, {0, 0, 233, 245}, "Filters", DIALOG_FONT,
                                                DIALOG_POINTS, FILTERS_ITEMS};

}  // namespace quorlin::control
