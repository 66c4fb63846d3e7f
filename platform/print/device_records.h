// A printer choice as Win32 records carry it: the device-mode block of its
// settings and the device-names block of its driver, device and output
// names, both movable memory that the caller frees; and the choice read
// back from them, or from CreateDCA's arguments.
#pragma once

#include <optional>

#include "printer_device.h"
#include "quorlin/platform/print.h"
#include "quorlin/platform/unique_handles.h"

namespace quorlin::platform::print {

constexpr const char* DRIVER_CUPS = "CUPS";
constexpr const char* DRIVER_PDF = "PDF";
constexpr const char* PDF_DEVICE_NAME = "PDF file";

// Nothing (ERROR_INVALID_PRINTER_NAME) for an unknown driver or a PDF
// printer without an output file. `settings` may be null; only its fields
// inside dmSize and `settingsBytes` are read.
std::optional<PrinterChoice> choiceOf(const char* driver, const char* device, const char* output,
                                      const DEVMODEA* settings, size_t settingsBytes);
// The same from a PRINTDLGA's two blocks; `devMode` may be 0.
std::optional<PrinterChoice> choiceOfBlocks(HGLOBAL devMode, HGLOBAL devNames);

UniqueGlobal devModeBlock(const ResolvedPrinter& printer);
UniqueGlobal devNamesBlock(const ResolvedPrinter& printer, bool isDefault);

}  // namespace quorlin::platform::print
