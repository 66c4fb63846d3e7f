// The control's dialog templates: 1 the About box, 200 the property page,
// 205 the Filters dialog.
#pragma once

#include "quorlin/platform/dialog.h"

namespace quorlin::control {

// Control ids of template 205.
constexpr int IDC_FILTER_CLOSE = 1;
constexpr int IDC_FILTER_NAME = 212;
constexpr int IDC_FILTER_DESIGNER = 213;
constexpr int IDC_FILTER_FILE_TYPE = 214;
constexpr int IDC_FILTER_VERSION = 215;
constexpr int IDC_FILTER_PRIORITY = 216;
constexpr int IDC_FILTER_PRIORITY_SPIN = 217;
constexpr int IDC_FILTER_EXCLUDE = 218;
constexpr int IDC_FILTER_SETUP = 219;
constexpr int IDC_FILTER_EXTENSION = 220;
constexpr int IDC_FILTER_LIST = 221;

// Control ids of template 200.
constexpr int IDC_PAGE_RASTER_SCALE = 203;
constexpr int IDC_PAGE_DITHER = 204;
constexpr int IDC_PAGE_KEEP_VECTOR_COLORS = 205;
constexpr int IDC_PAGE_MONOCHROME = 206;
constexpr int IDC_PAGE_FILL_POLYGONS = 207;
constexpr int IDC_PAGE_PRINTER_DIALOG = 208;
constexpr int IDC_PAGE_RUBBERBAND = 209;
constexpr int IDC_PAGE_NO_WARNINGS = 212;

// Template 1's picture control, showing the maker's logo.
constexpr int IDC_ABOUT_LOGO = -1;

extern const platform::DialogTemplate ABOUT_TEMPLATE;
extern const platform::DialogTemplate PROP_PAGE_TEMPLATE;
extern const platform::DialogTemplate FILTERS_TEMPLATE;

}  // namespace quorlin::control
