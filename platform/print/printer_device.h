// A printer behind a device context: the page's pixel buffer is the
// context's surface; the document and its pages go out through a PDF writer
// into a file or a CUPS job.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "../gdi/bitmap_object.h"
#include "../gdi/device_context.h"
#include "page_geometry.h"
#include "pdf_writer.h"
#include "print_destination.h"
#include "quorlin/platform/print.h"

namespace quorlin::platform::print {

// A printer choice with everything filled in: the CUPS destination's own
// name, the paper with its margins, the resolution.
struct ResolvedPrinter {
  PrinterChoice choice;
  PageGeometry geometry;
  std::string media;  // the CUPS media name of the paper, when known
};

// Nothing (last error set) when there is no such printer, or its paper or
// resolution give no page that fits a bitmap.
std::optional<ResolvedPrinter> resolvePrinter(const PrinterChoice& choice);
// The printer's device context; 0 (last error set) when it cannot be made.
HDC createPrinterDC(const ResolvedPrinter& printer);

class PrinterDevice final : public DeviceBehind {
 public:
  PrinterDevice(ResolvedPrinter printer, std::shared_ptr<BitmapObject> page)
      : printer_(std::move(printer)), page_(std::move(page)) {}
  // A document still open is dropped: nothing of it is printed.
  ~PrinterDevice() override {
    if (destination_) dropDocument(0);
  }
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  int capability(int index) const override;
  // The Win32 results: > 0 done, SP_ERROR (last error set) refused.
  int startDocument(const DOCINFOA& document);
  int startPage();
  int endPage();
  int endDocument();
  int abortDocument();

 private:
  PdfPagePlacement placement() const;
  int dropDocument(DWORD error);

  ResolvedPrinter printer_;
  std::shared_ptr<BitmapObject> page_;
  std::unique_ptr<PrintDestination> destination_;  // declared before the writer that writes into it
  std::unique_ptr<PdfWriter> writer_;
  bool pageOpen_ = false;
};

// The printer device behind `dc`, or null (last error set) when `dc` is not
// a live printer context.
std::shared_ptr<DeviceContext> findPrinterContext(HDC dc, PrinterDevice*& device);

}  // namespace quorlin::platform::print
