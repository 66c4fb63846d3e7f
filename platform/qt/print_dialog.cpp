/*
 * Runs Qt's QPrintDialog as the runtime's print dialog. run seeds a high-resolution QPrinter from
 * the offered choice through offer, lets the dialog edit it, and reads it back through chosen into
 * a PrinterChoice. Paper travels in hundredths of a millimetre both ways, and the resolution comes
 * back clamped to 72..1200 dpi. installPrintDialog puts a QtPrintDialog in the runtime's slot
 * unless one is already there, and a static object takes it out again when this library's statics
 * are destroyed.
 */
#include "quorlin/qt/print_dialog.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace quorlin::qt {
namespace {

// The runtime's paper sizes are in hundredths of a millimetre: 21000 by 29700 is A4's 210 by 297
// mm.
constexpr double HUNDREDTHS_PER_MM = 100.0;
// Used when the offer's resolution is zero or negative.
constexpr int DEFAULT_RESOLUTION = 600;
// The range that chosen clamps the printer's resolution to: a printer left at 2400 dpi comes back
// as 1200, one at 50 as 72.
constexpr int MIN_RESOLUTION = 72;
constexpr int MAX_RESOLUTION = 1200;

// The QPrinter starts as the printer the runtime offers.
void offer(QPrinter& printer, const platform::PrinterChoice& offered) {
  if (offered.kind == platform::PrinterKind::PdfFile) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromLocal8Bit(offered.output.c_str()));
  } else {
    printer.setPrinterName(QString::fromLocal8Bit(offered.name.c_str()));
  }
  if (offered.paper) {
    // A width of 21590 hundredths becomes 215.9 mm.
    const QSizeF millimetres(offered.paper->width / HUNDREDTHS_PER_MM, offered.paper->length / HUNDREDTHS_PER_MM);
    printer.setPageSize(QPageSize(millimetres, QPageSize::Millimeter));
  }
  printer.setPageOrientation(offered.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setResolution(offered.resolution > 0 ? offered.resolution : DEFAULT_RESOLUTION);
}

// What the dialog was left at, as the runtime's choice.
platform::PrinterChoice chosen(const QPrinter& printer) {
  platform::PrinterChoice choice;
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    choice.kind = platform::PrinterKind::PdfFile;
    choice.output = printer.outputFileName().toLocal8Bit().toStdString();
  } else {
    choice.name = printer.printerName().toLocal8Bit().toStdString();
  }
  const QPageLayout layout = printer.pageLayout();
  const QSizeF millimetres = layout.pageSize().size(QPageSize::Millimeter);
  platform::PaperSize paper;
  // Rounded back to whole hundredths, so 215.9 mm gives 21590 again.
  paper.width = static_cast<int32_t>(std::lround(millimetres.width() * HUNDREDTHS_PER_MM));
  paper.length = static_cast<int32_t>(std::lround(millimetres.height() * HUNDREDTHS_PER_MM));
  // The paper is always set in the answer, even when the offer had none.
  choice.paper = paper;
  choice.landscape = layout.orientation() == QPageLayout::Landscape;
  choice.resolution = std::clamp(printer.resolution(), MIN_RESOLUTION, MAX_RESOLUTION);
  return choice;
}

// The runtime keeps the dialog it shows; this library's dialog must leave it
// before the library's code goes (unloaded, or at the process's end, when
// this library's objects go before the runtime's).
struct LeaveWithTheLibrary {
  ~LeaveWithTheLibrary() {
    // Only a QtPrintDialog is taken out; another dialog installed since then stays.
    if (dynamic_cast<QtPrintDialog*>(platform::printDialog().get())) platform::setPrintDialog(nullptr);
  }
};
const LeaveWithTheLibrary LEAVE_WITH_THE_LIBRARY;

}  // namespace

std::optional<platform::PrinterChoice> QtPrintDialog::run(const platform::PrintDialogRequest& request) {
  // QPrintDialog needs a widget application; under a bare QCoreApplication, or none, the answer is
  // a cancellation.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
  QPrinter printer(QPrinter::HighResolution);
  if (request.offered) offer(printer, *request.offered);
  QPrintDialog dialog(&printer);
  // Each of these options is on unless its PD_ flag is set; printing the current page is always
  // off.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, !(request.flags & PD_NOPAGENUMS));
  dialog.setOption(QAbstractPrintDialog::PrintSelection, !(request.flags & PD_NOSELECTION));
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, !(request.flags & PD_DISABLEPRINTTOFILE));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return chosen(printer);
}

void installPrintDialog() {
  // A second call keeps the dialog already installed instead of replacing it.
  if (dynamic_cast<QtPrintDialog*>(platform::printDialog().get())) return;
  platform::setPrintDialog(std::make_shared<QtPrintDialog>());
}

}  // namespace quorlin::qt
