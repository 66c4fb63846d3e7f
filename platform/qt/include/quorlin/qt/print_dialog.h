// The runtime's print dialog in a process that shows real windows: Qt's
// QPrintDialog over a QPrinter set up as the printer the runtime offers,
// without a page range or a selection when the caller's flags say so. Its
// answer is the runtime's printer choice: the CUPS destination picked, or
// the PDF file printed to, with the paper, orientation and resolution.
#pragma once

#include <functional>

#include "quorlin/platform/print.h"

class QPrintDialog;

namespace quorlin::qt {

class QUORLIN_EXPORT QtPrintDialog final : public platform::PrintDialog {
 public:
  // Cancelled when the process has no QApplication.
  std::optional<platform::PrinterChoice> run(const platform::PrintDialogRequest& request) override;
};

// Makes the Qt dialog the runtime's print dialog, unless it already is.
QUORLIN_EXPORT void installPrintDialog();

}  // namespace quorlin::qt
