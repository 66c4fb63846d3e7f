// quorlin print: the viewer control's rPrint on the view a control of the
// given size shows: to the default printer, or through the print dialog
// answered with the CUPS destination or the PDF file named.
#include <cstdio>
#include <optional>

#include "commands.h"
#include "control_render.h"
#include "output_file.h"
#include "quorlin/control/type_library.h"
#include "quorlin/platform/print.h"

namespace quorlin::cli {
namespace {

using com::Variant;

// Exit codes: 1 when the document or printer fails, 2 when the options themselves are wrong;
// runPrint returns 0 on success.
constexpr int FAILED_STATUS = 1;
constexpr int USAGE_STATUS = 2;
constexpr int32_t DEFAULT_WIDTH = 800;
constexpr int32_t DEFAULT_HEIGHT = 600;
// Checked only when --dpi is given; 0 means not given and is passed on as the resolution
// unchanged.
constexpr int32_t MIN_DPI = 72;
constexpr int32_t MAX_DPI = 1200;
constexpr const char* NO_PRINTER =
    "no printer: there is no CUPS default printer; name one with --printer or print to a file with --pdf";

int failure(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "quorlin: %s: %s\n", file.c_str(), reason.c_str());
  return FAILED_STATUS;
}

int usage(const char* problem) {
  std::fprintf(stderr, "quorlin: %s\n", problem);
  return USAGE_STATUS;
}

// What the print dialog is to answer, or the usage problem.
const char* dialogAnswer(const Options& options, const std::string& pdfPath,
                         std::optional<platform::PrinterChoice>& choice) {
  // Paper and resolution configure an explicitly named destination; with neither --printer nor
  // --pdf the dialog is not answered, so these settings would have nowhere to go.
  const bool settings = !options.paper.empty() || options.dpi != 0;
  if (!options.printer.empty() && !options.pdf.empty()) return "print takes --printer or --pdf, not both";
  if (options.printer.empty() && options.pdf.empty()) {
    return settings ? "--paper and --dpi set up the printer of --printer or --pdf" : nullptr;
  }
  platform::PrinterChoice chosen;
  // --pdf gives a PDF-file choice, otherwise --printer names a CUPS destination; name stays empty
  // for a PDF.
  chosen.kind = options.pdf.empty() ? platform::PrinterKind::Cups : platform::PrinterKind::PdfFile;
  chosen.name = options.printer;
  // The PDF goes to the OutputFile's temporary path and is moved into place only after printing
  // succeeds.
  chosen.output = pdfPath;
  if (!options.paper.empty()) {
    // An unknown name such as "b5" leaves paper empty, which becomes the usage problem.
    chosen.paper = platform::PaperSize::named(options.paper);
    if (!chosen.paper) return "--paper takes letter, legal, a3, a4 or a5";
  }
  // For example 300 passes, while 60 or 2400 is rejected.
  if (options.dpi != 0 && (options.dpi < MIN_DPI || options.dpi > MAX_DPI)) return "--dpi takes 72 to 1200";
  chosen.resolution = options.dpi;
  // choice is set only once every check has passed, so a usage problem leaves it empty.
  choice = chosen;
  return nullptr;
}

// Why the control's print dialog failed, from the dialog's own code.
Status dialogOutcome(const std::optional<platform::PrinterChoice>& choice) {
  // The dialog's extended error code; 0 means the dialog reported no failure.
  switch (const DWORD error = CommDlgExtendedError()) {
    case 0: return ok();
    case PDERR_NODEFAULTPRN: return fail(ErrorKind::InputOutput, NO_PRINTER);
    case PDERR_PRINTERNOTFOUND:
      // Only a CUPS choice has a printer name worth reporting; a PDF choice or the default printer
      // gets the generic reason.
      if (choice && choice->kind == platform::PrinterKind::Cups)
        return fail(ErrorKind::InputOutput, "no printer named \"" + choice->name + "\" (or no CUPS server)");
      return fail(ErrorKind::InputOutput, "the printer cannot be used: its server does not answer, or its paper does not fit a page buffer");
    default: return fail(ErrorKind::InputOutput, "the printer could not be used (print dialog code " + std::to_string(error) + ")");
  }
}

}  // namespace

int runPrint(const Options& options) {
  std::optional<OutputFile> pdf;
  // Created before dialogAnswer so its temporary path can be handed to the dialog answer.
  if (!options.pdf.empty()) pdf.emplace(options.pdf);
  std::optional<platform::PrinterChoice> choice;
  if (const char* problem = dialogAnswer(options, pdf ? pdf->temporaryPath() : "", choice)) return usage(problem);
  // With no explicit choice the control prints to the default printer, so its absence is reported
  // before the document is loaded.
  if (!choice && !platform::defaultPrinter()) return failure(options.file, NO_PRINTER);
  ControlRenderRequest request{options.file, options.filterFolder, options.view};
  request.view.page = options.page.value_or(0);
  // Without --size the control is 800 × 600.
  if (!options.sizeGiven) {
    request.view.width = DEFAULT_WIDTH;
    request.view.height = DEFAULT_HEIGHT;
  }
  const auto dialog = platform::headlessPrintDialog();
  // Cleared before answering so no earlier answer remains, and cleared again afterwards so this
  // one does not outlive the command.
  dialog->clear();
  if (choice) dialog->answerOk(*choice);
  const Status printed = withControlView(request, [&](control::HostedControl& host) -> Status {
    // The dialog box is used only with an explicit choice, where the headless dialog returns it;
    // otherwise the control prints to the default printer.
    if (FAILED(host.put("UsePrinterDialogBox", Variant(choice.has_value()))))
      return fail(ErrorKind::Malformed, "the control refused UsePrinterDialogBox");
    if (auto status = actOn(host, control::rPrint); !status) return status;
    // rPrint can return success while the dialog has recorded a failure, so the dialog's code
    // decides the outcome.
    return dialogOutcome(choice);
  });
  dialog->clear();
  if (!printed) return failure(options.file, printed.error().message);
  if (pdf) {
    std::error_code error;
    // Printing can succeed without the PDF appearing, so the file's existence is checked before
    // commit.
    if (!std::filesystem::exists(pdf->temporaryPath(), error)) return failure(options.pdf, "the PDF file could not be written");
    if (!pdf->commit()) return failure(options.pdf, "cannot move the file into place");
  }
  return 0;
}

}  // namespace quorlin::cli
