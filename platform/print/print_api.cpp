// The printer calls at the C boundary: printer device contexts, documents and pages.
#include "../gdi/api_guard.h"
#include "device_records.h"
#include "printer_device.h"

using namespace quorlin::platform;
using namespace quorlin::platform::print;

namespace {

// Runs `body` on the printer behind `dc`; SP_ERROR when there is none or it throws.
template <class Body>
int withPrinter(HDC dc, Body&& body) noexcept {
  // The context is kept in a local until `body` returns. `device` is a plain pointer taken from
  // that context, so the local is what keeps the pointer from dangling while the body runs.
  return guardedCall<int>(SP_ERROR, [&]() -> int {
    PrinterDevice* device = nullptr;
    const auto context = findPrinterContext(dc, device);
    if (!context) return SP_ERROR;
    return body(*device);
  });
}

}  // namespace

extern "C" {

HDC WINAPI CreateDCA(const char* driver, const char* device, const char* output, const DEVMODEA* settings) {
  return guardedCall<HDC>(0, [&]() -> HDC {
    // A null `settings` goes in with a size of 0, so `choiceOf` is never handed a block length for
    // a record that is not there.
    auto choice = choiceOf(driver, device, output, settings, settings ? sizeof(DEVMODEA) : 0);
    // Every failure before a printer exists returns 0. The tests then expect the last error to be
    // ERROR_INVALID_PRINTER_NAME or ERROR_INVALID_PARAMETER.
    if (!choice) return 0;
    auto printer = resolvePrinter(*choice);
    return printer ? createPrinterDC(*printer) : 0;
  });
}

int WINAPI StartDocA(HDC dc, const DOCINFOA* document) {
  return withPrinter(dc, [&](PrinterDevice& printer) {
    // Checked before any field of the record is read. A record shorter than DOCINFOA, such as one
    // whose cbSize is 4, is refused.
    if (!document || document->cbSize < static_cast<int>(sizeof(DOCINFOA)))
      return failWith(ERROR_INVALID_PARAMETER, SP_ERROR);
    return printer.startDocument(*document);
  });
}

int WINAPI StartPage(HDC dc) {
  // These calls only forward to the device, and PrinterDevice keeps their order: a document before
  // a page, and one page at a time.
  return withPrinter(dc, [](PrinterDevice& printer) { return printer.startPage(); });
}

int WINAPI EndPage(HDC dc) {
  return withPrinter(dc, [](PrinterDevice& printer) { return printer.endPage(); });
}

int WINAPI EndDoc(HDC dc) {
  return withPrinter(dc, [](PrinterDevice& printer) { return printer.endDocument(); });
}

int WINAPI AbortDoc(HDC dc) {
  return withPrinter(dc, [](PrinterDevice& printer) { return printer.abortDocument(); });
}

}  // extern "C"
