// Printing: the part of the current page the window shows, on one sheet of
// the printer chosen in the print dialog or of the default printer, scaled
// to fill the printable area as far as its proportions allow. The engine
// draws it into the printer's device context; nothing outlives the print.
#include <algorithm>
#include <cmath>

#include "quorlin/platform/print.h"
#include "quorlin_ctrl.h"

namespace quorlin::control {
namespace {

// Return a device context, no page numbers, no selection: the dialog is shown.
constexpr DWORD PRINT_DIALOG_FLAGS = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
// Return a device context for the default printer: no dialog.
constexpr DWORD PRINT_DEFAULT_FLAGS = PD_RETURNDC | PD_RETURNDEFAULT;
constexpr int16_t VIEW_FLAG_PRINTER_DIALOG = 0x10;
constexpr uint32_t PRINT_BACKGROUND = 0xFFFFFF;
constexpr uint32_t DRAWING_PRINT_FOREGROUND = 0xFF000000u;

void deleteDC(HANDLE dc) { DeleteDC(dc); }
using UniqueDC = UniqueHandle<deleteDC>;

// What the print dialog hands over, released in this order when the print
// ends however it ends: the context, then the device-mode and device-names
// blocks (members go in the reverse order of their declaration).
struct PrinterHandles {
  UniqueGlobal devNames;
  UniqueGlobal devMode;
  UniqueDC dc;

  explicit PrinterHandles(const PRINTDLGA& dialog)
      : devNames(dialog.hDevNames), devMode(dialog.hDevMode), dc(dialog.hDC) {}
};

int64_t truncatedClamped(double value, int64_t lowest, int64_t highest) {
  if (!(value == value)) return lowest;
  return static_cast<int64_t>(std::clamp(std::trunc(value), static_cast<double>(lowest), static_cast<double>(highest)));
}

// The printed pixels of `visible` page units at `scale`: those whose centre
// falls inside, at least one, at most the printable extent.
int32_t coveredPixels(double scale, int64_t visible, int32_t printable) {
  const double covered = std::ceil(scale * static_cast<double>(visible) - 0.5);
  return static_cast<int32_t>(std::clamp(covered, 1.0, static_cast<double>(printable)));
}

}  // namespace

PrintArea CQuorlinCtrl::PrintAreaFor(const RECT& client, int32_t printableWidth, int32_t printableHeight) const {
  PrintArea area;
  int64_t visibleWidth = truncatedClamped((client.right - client.left) / m_zoom, 0, INT32_MAX);
  int64_t visibleHeight = truncatedClamped((client.bottom - client.top) / m_zoom, 0, INT32_MAX);
  visibleWidth = std::min<int64_t>(visibleWidth, m_pageWidth);
  visibleHeight = std::min<int64_t>(visibleHeight, m_pageHeight);
  // A part under one unit (a tiny window, a huge zoom) prints as one unit.
  visibleWidth = std::max<int64_t>(visibleWidth, 1);
  visibleHeight = std::max<int64_t>(visibleHeight, 1);
  area.sourceX = static_cast<int32_t>(std::max<int64_t>(
      std::min(truncatedClamped(m_originX, INT32_MIN, INT32_MAX), int64_t{m_pageWidth} - visibleWidth), 0));
  area.sourceY = static_cast<int32_t>(std::max<int64_t>(
      std::min(truncatedClamped(m_originY, INT32_MIN, INT32_MAX), int64_t{m_pageHeight} - visibleHeight), 0));
  area.scale = std::min(static_cast<double>(printableWidth) / static_cast<double>(visibleWidth),
                        static_cast<double>(printableHeight) / static_cast<double>(visibleHeight));
  area.coveredWidth = coveredPixels(area.scale, visibleWidth, printableWidth);
  area.coveredHeight = coveredPixels(area.scale, visibleHeight, printableHeight);
  return area;
}

RenderParams CQuorlinCtrl::PrintRenderParams(HDC dc, DWORD destination, const PrintArea& area) const {
  const bool drawing = IsDrawing();
  RenderParams params{};
  params.deviceContext = dc;
  params.background = PRINT_BACKGROUND;
  params.foreground = drawing && !m_monochrome ? DRAWING_PRINT_FOREGROUND : TranslateColor(GetForeColor());
  params.loadedDataKind = m_doc.kind == KIND_LOADED_DATA ? 1 : 0;
  params.pageNumber = m_pageNumber;
  params.drawingPageNumber = drawing ? m_pageNumber : 0;
  params.destination = destination;
  params.scaleX = params.scaleY = area.scale;
  params.sourceX = area.sourceX;
  params.sourceY = area.sourceY;
  params.flags = drawing && !m_fillPolygons ? RENDER_NO_POLYGON_FILL : 0;
  params.rotation = m_viewRotation;
  if (m_viewRotation != 0.0) {
    params.rotatedWidth = m_pageWidth;
    params.rotatedHeight = m_pageHeight;
  }
  return params;
}

void CQuorlinCtrl::PrintView() {
  if (!IsDocumentLoaded()) return;
  PRINTDLGA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.Flags = (m_viewFlag & VIEW_FLAG_PRINTER_DIALOG) || m_usePrinterDialogBox ? PRINT_DIALOG_FLAGS
                                                                                 : PRINT_DEFAULT_FLAGS;
  const BOOL chosen = PrintDlgA(&dialog);
  PrinterHandles printer(dialog);
  if (!chosen || !printer.dc) return;  // cancelled, or no printer
  const HDC dc = printer.dc.get();
  const int32_t printableWidth = GetDeviceCaps(dc, HORZRES);
  const int32_t printableHeight = GetDeviceCaps(dc, VERTRES);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  DOCINFOA document{};
  document.cbSize = sizeof document;
  document.lpszDocName = m_fileName.c_str();
  if (StartDocA(dc, &document) <= 0) return;
  StartPage(dc);
  PrintVisiblePart(dc, printableWidth, printableHeight);
  m_pendingAction = 0;
  EndPage(dc);
  EndDoc(dc);
}

// The visible part at the print scale from the printable area's top left
// corner. The engine fills the whole printable rectangle from the page; what
// lies past the visible part is blanked, so that only what the window shows
// is printed.
void CQuorlinCtrl::PrintVisiblePart(HDC dc, int32_t printableWidth, int32_t printableHeight) {
  const RECT client = ClientRect();
  ReadCurrentPageSize();
  const PrintArea area = PrintAreaFor(client, printableWidth, printableHeight);
  RECT destination{0, 0, printableWidth, printableHeight};
  const UniquePointerHandle destinationHandle(QuorlinRegisterPointer(&destination));
  RenderParams params = PrintRenderParams(dc, destinationHandle.get(), area);
  GetEngine().RenderPage(&params, &m_doc);
  const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  const RECT right{area.coveredWidth, 0, printableWidth, printableHeight};
  const RECT below{0, area.coveredHeight, area.coveredWidth, printableHeight};
  FillRect(dc, &right, white);
  FillRect(dc, &below, white);
}

}  // namespace quorlin::control
