/*
 * Turns a printer choice into a page geometry and a device context whose 32-bit bitmap is the
 * page, then drives a document from that bitmap into a PDF. `resolvePrinter` fills in the paper,
 * the resolution and the CUPS name, and `createPrinterDC` wraps the result in a PrinterDevice. A
 * non-null `destination_` marks an open document and `pageOpen_` marks an open page.
 * `startDocument` opens the destination and the writer, `startPage` whitens the bitmap, and
 * `endPage` hands it to the writer with its placement on the paper. `endDocument` completes the
 * destination, while `dropDocument` tears everything down on abort or failure.
 */
#include "printer_device.h"

#include "../gdi/api_guard.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform::print {
namespace {

// White in 0xRRGGBB order, the value every pixel of a new page starts at.
constexpr uint32_t WHITE = 0xFFFFFF;
// Paper sizes and margins are in hundredths of a millimetre, while HORZSIZE and VERTSIZE want
// whole millimetres.
constexpr int HUNDREDTHS_PER_MM = 100;

PaperSize turned(const PaperSize& paper, bool landscape) { return landscape ? landscapeOf(paper) : paper; }

std::optional<ResolvedPrinter> resolved(PrinterChoice choice, const PaperSize& portrait, std::string media) {
  // A resolution of 0 or less means no preference and takes the runtime default.
  const int32_t resolution = choice.resolution > 0 ? choice.resolution : PRINT_DEFAULT_RESOLUTION;
  // The geometry is built on the turned paper, but the paper stored in the choice stays portrait.
  // The record therefore keeps portrait paper together with its landscape flag.
  auto geometry = PageGeometry::make(turned(portrait, choice.landscape), resolution);
  if (!geometry) return failWith<std::optional<ResolvedPrinter>>(ERROR_INVALID_PARAMETER, std::nullopt);
  choice.resolution = resolution;
  choice.paper = portrait;
  return ResolvedPrinter{std::move(choice), *geometry, std::move(media)};
}

}  // namespace

std::optional<ResolvedPrinter> resolvePrinter(const PrinterChoice& choice) {
  if (choice.kind == PrinterKind::PdfFile) {
    if (choice.output.empty()) return failWith<std::optional<ResolvedPrinter>>(ERROR_INVALID_PARAMETER, std::nullopt);
    // A PDF printer without a paper takes the system paper. It has no CUPS media name.
    return resolved(choice, choice.paper.value_or(systemPaper()), {});
  }
  auto printer = findCupsPrinter(choice.name, choice.paper);
  if (!printer) return std::nullopt;
  PrinterChoice named = choice;
  // The name the server reports replaces the asked-for name, so an empty name, meaning the
  // default, becomes the queue's real name.
  named.name = printer->name;
  return resolved(std::move(named), printer->paper, printer->media);
}

HDC createPrinterDC(const ResolvedPrinter& printer) {
  const PageGeometry& geometry = printer.geometry;
  auto page = BitmapObject::makeDeviceDependent(geometry.printableWidth(), geometry.printableHeight(), 32);
  if (!page) return 0;
  page->stock = true;  // the device's own surface: never in the table
  auto device = std::make_shared<PrinterDevice>(printer, page);
  return registerDeviceContext(DeviceContext::makeForDevice(std::move(page), std::move(device)));
}

int PrinterDevice::capability(int index) const {
  const PageGeometry& g = printer_.geometry;
  const PaperSize& paper = g.paper();
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    // The result truncates. Letter paper is 21590 hundredths wide, so with no margins HORZSIZE is
    // 215 mm.
    case HORZSIZE: return (paper.width - paper.left - paper.right) / HUNDREDTHS_PER_MM;
    case VERTSIZE: return (paper.length - paper.top - paper.bottom) / HUNDREDTHS_PER_MM;
    case HORZRES: return g.printableWidth();
    case VERTRES: return g.printableHeight();
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // -1 is the Win32 answer for more than 256 colours.
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return g.resolution();
    case PHYSICALWIDTH: return g.physicalWidth();
    case PHYSICALHEIGHT: return g.physicalHeight();
    case PHYSICALOFFSETX: return g.offsetX();
    case PHYSICALOFFSETY: return g.offsetY();
    default: return 0;
  }
}

int PrinterDevice::startDocument(const DOCINFOA& document) {
  // Only one document is allowed at a time. The open one is left as it was.
  if (destination_) return failWith(ERROR_INVALID_PARAMETER, SP_ERROR);
  const std::string title = document.lpszDocName ? document.lpszDocName : "";
  // A non-empty output name in the document record wins over the printer's own file. The printer's
  // file is then never created.
  const bool toFile = document.lpszOutput && *document.lpszOutput;
  if (toFile) destination_ = openPdfFile(document.lpszOutput);
  else if (printer_.choice.kind == PrinterKind::PdfFile) destination_ = openPdfFile(printer_.choice.output);
  else destination_ = openCupsJob(printer_.choice.name, title, printer_.media);
  if (!destination_) return SP_ERROR;
  writer_ = std::make_unique<PdfWriter>(*destination_);
  // `begin` has set the last error, and `dropDocument` passes it on after abandoning the
  // destination.
  if (!writer_->begin(title)) return dropDocument(GetLastError());
  // The job number is the result callers check for being greater than 0.
  return destination_->jobNumber();
}

int PrinterDevice::startPage() {
  if (!destination_ || pageOpen_) return failWith(ERROR_INVALID_PARAMETER, SP_ERROR);
  const PixelSurface& surface = page_->surface();
  // The one bitmap is reused for every page, so each page starts by being whitened row by row.
  for (int y = 0; y < surface.height(); ++y) std::fill_n(surface.row32(y), surface.width(), WHITE);
  pageOpen_ = true;
  return 1;
}

int PrinterDevice::endPage() {
  if (!pageOpen_) return failWith(ERROR_INVALID_PARAMETER, SP_ERROR);
  // The page is marked closed before it is written. If the writer fails, `dropDocument` ends the
  // whole document anyway.
  pageOpen_ = false;
  const PageRaster raster(page_->surface());
  if (!writer_->addPage(raster, placement())) return dropDocument(GetLastError());
  return 1;
}

int PrinterDevice::endDocument() {
  if (!destination_) return failWith(ERROR_INVALID_PARAMETER, SP_ERROR);
  // An open page is ended first. If that fails, `endPage` has already dropped the document.
  if (pageOpen_ && endPage() <= 0) return SP_ERROR;
  if (writer_->pageCount() == 0) {  // nothing to print
    // A document with no pages is dropped: no file and no job are left, yet EndDoc succeeds.
    dropDocument(0);
    return 1;
  }
  // `complete` is not reached when `finish` fails.
  const bool done = writer_->finish() && destination_->complete();
  if (!done) return dropDocument(GetLastError());
  // The writer goes first, since it holds a reference to the destination.
  writer_.reset();
  destination_.reset();
  return 1;
}

int PrinterDevice::abortDocument() {
  if (!destination_) return failWith(ERROR_INVALID_PARAMETER, SP_ERROR);
  dropDocument(0);
  return 1;
}

int PrinterDevice::dropDocument(DWORD error) {
  writer_.reset();
  if (destination_) destination_->abandon();
  destination_.reset();
  pageOpen_ = false;
  // An error of 0 leaves the last error alone. Abort and the destructor use this, as does the
  // empty document.
  if (error != 0) SetLastError(error);
  return SP_ERROR;
}

PdfPagePlacement PrinterDevice::placement() const {
  const PageGeometry& g = printer_.geometry;
  PdfPagePlacement at;
  at.pageWidth = g.points(g.paper().width);
  at.pageHeight = g.points(g.paper().length);
  at.imageWidth = g.pointsOfPixels(g.printableWidth());
  at.imageHeight = g.pointsOfPixels(g.printableHeight());
  at.imageX = g.points(g.paper().left);
  // PDF's y axis runs up from the paper's bottom, so the image's bottom edge is found from the top
  // margin. For example, letter paper is 792 pt high; with no top margin and a 792 pt image,
  // imageY is 0.
  at.imageY = at.pageHeight - g.points(g.paper().top) - at.imageHeight;
  return at;
}

std::shared_ptr<DeviceContext> findPrinterContext(HDC dc, PrinterDevice*& device) {
  device = nullptr;
  auto context = findDeviceContext(dc);
  // The cast is null for any context that is not a printer, such as a memory DC, which the caller
  // then refuses with ERROR_INVALID_HANDLE.
  if (context) device = dynamic_cast<PrinterDevice*>(context->device());
  if (!device) return failWith<std::shared_ptr<DeviceContext>>(ERROR_INVALID_HANDLE, nullptr);
  return context;
}

}  // namespace quorlin::platform::print
