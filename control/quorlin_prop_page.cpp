#include "quorlin_prop_page.h"

#include "dialog_templates.h"
#include "module_resources.h"

namespace quorlin::control {
namespace {

// Indexes 0, 1, 2 are the raster scale values Normal, PreserveBlack, ScaletoGray.
constexpr const char* RASTER_SCALE_ITEMS[] = {"Normal", "Preserve Black", "Scale to Gray"};

}  // namespace

CQuorlinPropPage::CQuorlinPropPage(const void* moduleAddress)
    : COlePropertyPage(moduleString(moduleAddress, IDS_QUORLIN_PPG_CAPTION).value_or(""), &PROP_PAGE_TEMPLATE) {}

HRESULT CQuorlinPropPage::Activate(HWND frame) {
  for (const char* item : RASTER_SCALE_ITEMS)
    SendDlgItemMessageA(frame, IDC_PAGE_RASTER_SCALE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  rubberBandChoice_ = 0;
  return COlePropertyPage::Activate(frame);
}

void CQuorlinPropPage::DoDataExchange(framework::CDataExchange& dx) {
  using namespace framework;
  DDX_Check(dx, IDC_PAGE_RUBBERBAND, rubberBandChoice_);
  DDP_Check(dx, IDC_PAGE_DITHER, ditherChoice_, "DitherAllPictures");
  DDX_Check(dx, IDC_PAGE_DITHER, ditherChoice_);
  DDP_CBIndex(dx, IDC_PAGE_RASTER_SCALE, rasterScaleChoice_, "RasterScale");
  DDX_CBIndex(dx, IDC_PAGE_RASTER_SCALE, rasterScaleChoice_);
  DDP_Check(dx, IDC_PAGE_NO_WARNINGS, noWarningsChoice_, "NoWarningBoxes");
  DDX_Check(dx, IDC_PAGE_NO_WARNINGS, noWarningsChoice_);
  DDP_Check(dx, IDC_PAGE_KEEP_VECTOR_COLORS, keepColoursChoice_, "KeepVectorColors");
  DDX_Check(dx, IDC_PAGE_KEEP_VECTOR_COLORS, keepColoursChoice_);
  DDP_Check(dx, IDC_PAGE_MONOCHROME, monochromeChoice_, "Monochrome");
  DDX_Check(dx, IDC_PAGE_MONOCHROME, monochromeChoice_);
  DDP_Check(dx, IDC_PAGE_FILL_POLYGONS, fillChoice_, "FillPolygons");
  DDX_Check(dx, IDC_PAGE_FILL_POLYGONS, fillChoice_);
  DDP_Check(dx, IDC_PAGE_PRINTER_DIALOG, printerDialogChoice_, "UsePrinterDialogBox");
  DDX_Check(dx, IDC_PAGE_PRINTER_DIALOG, printerDialogChoice_);
  DDP_PostProcessing(dx);
}

}  // namespace quorlin::control
