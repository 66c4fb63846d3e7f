// The print dialog: PrintDlgA over whichever dialog the runtime shows (the
// headless one, or a windowing backend's), the default printer, and the
// device-mode and device-names blocks of the answer.
#include <cstdlib>

#include "../gdi/api_guard.h"
#include "device_records.h"
#include "print_destination.h"
#include "printer_device.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform {
namespace {

// These flags ask for the caller's own hook procedures and dialog templates. No dialog here can
// host them, so the request is refused.
constexpr DWORD HOOK_FLAGS = PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
constexpr DWORD TEMPLATE_FLAGS = PD_ENABLEPRINTTEMPLATE | PD_ENABLESETUPTEMPLATE |
                                 PD_ENABLEPRINTTEMPLATEHANDLE | PD_ENABLESETUPTEMPLATEHANDLE;

// The dialog PrintDlgA runs: a process has one, as it has one user. It is
// never destroyed, so that a windowing backend's library can take its dialog
// back whenever it goes, even at the process's end.
class DialogSlot {
 public:
  static DialogSlot& instance() {
    // The function-local static is initialised once, even when first reached from several threads
    // at once.
    static DialogSlot& slot = *new DialogSlot;
    return slot;
  }
  std::shared_ptr<PrintDialog> current() {
    std::lock_guard lock(mutex_);
    // An installed dialog wins. Installing a null pointer falls back to the headless dialog.
    return installed_ ? installed_ : headless_;
  }
  void install(std::shared_ptr<PrintDialog> dialog) {
    std::lock_guard lock(mutex_);
    installed_ = std::move(dialog);
  }
  std::shared_ptr<HeadlessPrintDialog> headless() { return headless_; }

 private:
  std::mutex mutex_;
  // This is const and made with the slot, so `headless()` always returns the same object, even
  // while another dialog is installed.
  const std::shared_ptr<HeadlessPrintDialog> headless_ = std::make_shared<HeadlessPrintDialog>();
  std::shared_ptr<PrintDialog> installed_;
};

// Why this thread's last PrintDlgA failed, as Win32 keeps it.
thread_local DWORD lastDialogError = 0;

BOOL dialogFails(DWORD error) {
  lastDialogError = error;
  return FALSE;
}

// Resolution, paper and orientation are not compared. A default printer with other settings still
// counts as the default in the names block.
bool samePrinter(const PrinterChoice& a, const PrinterChoice& b) {
  return a.kind == b.kind && a.name == b.name && a.output == b.output;
}

BOOL runPrintDialog(PRINTDLGA& d) {
  // These three checks come before anything else, so a record the runtime cannot honour shows no
  // dialog and leaves the caller's blocks alone.
  if (d.lStructSize != sizeof(PRINTDLGA)) return dialogFails(CDERR_STRUCTSIZE);
  if (d.Flags & HOOK_FLAGS) return dialogFails(CDERR_NOHOOK);
  if (d.Flags & TEMPLATE_FLAGS) return dialogFails(CDERR_NOTEMPLATE);
  const std::optional<PrinterChoice> fallback = defaultPrinter();
  std::optional<PrinterChoice> chosen;
  if (d.Flags & PD_RETURNDEFAULT) {
    // The default is only written into a record whose two block handles are both null.
    if (d.hDevMode || d.hDevNames) return dialogFails(PDERR_RETDEFFAILURE);
    if (!fallback) return dialogFails(PDERR_NODEFAULTPRN);
    chosen = fallback;
  } else {
    // The caller's blocks are offered only when a names block is given; a mode block alone is
    // ignored. Otherwise the dialog starts at the default printer, which may be nothing.
    const auto offered = d.hDevNames ? print::choiceOfBlocks(d.hDevMode, d.hDevNames) : fallback;
    chosen = printDialog()->run(PrintDialogRequest{d.Flags, offered});
    // A cancelled dialog fails with extended error 0, as Win32 reports a cancel.
    if (!chosen) return dialogFails(0);  // cancelled
  }
  auto printer = print::resolvePrinter(*chosen);
  if (!printer) return dialogFails(PDERR_PRINTERNOTFOUND);
  UniqueGlobal mode = print::devModeBlock(*printer);
  UniqueGlobal names = print::devNamesBlock(*printer, fallback && samePrinter(*fallback, printer->choice));
  if (!mode || !names) return dialogFails(CDERR_MEMALLOCFAILURE);
  HDC dc = 0;
  // The DC is made before the old blocks are freed. If it fails, the caller's record is still as
  // it came in, and the new blocks are freed by their owners.
  if ((d.Flags & PD_RETURNDC) && (dc = print::createPrinterDC(*printer)) == 0)
    return dialogFails(PDERR_CREATEICFAILURE);
  // The old blocks are freed only once everything has succeeded. `release` then hands ownership of
  // the new blocks to the caller, who must free them.
  if (d.hDevMode) GlobalFree(d.hDevMode);
  if (d.hDevNames) GlobalFree(d.hDevNames);
  d.hDevMode = mode.release();
  d.hDevNames = names.release();
  if (d.Flags & PD_RETURNDC) d.hDC = dc;
  d.nCopies = 1;
  return TRUE;
}

}  // namespace

PrintDialog::~PrintDialog() = default;

std::optional<PrinterChoice> HeadlessPrintDialog::run(const PrintDialogRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  // When no answer is queued, the dialog cancels, but the request is still recorded.
  if (answers_.empty()) return std::nullopt;
  const Answer answer = answers_.front();
  answers_.pop_front();
  if (!answer.ok) return std::nullopt;
  // An OK answer without a choice takes whatever was offered, which may itself be nothing.
  return answer.choice ? answer.choice : request.offered;
}

void HeadlessPrintDialog::answerOk(PrinterChoice choice) {
  std::lock_guard lock(mutex_);
  answers_.push_back(Answer{true, std::move(choice)});
}

void HeadlessPrintDialog::answerOkOffered() {
  std::lock_guard lock(mutex_);
  answers_.push_back(Answer{true, std::nullopt});
}

void HeadlessPrintDialog::answerCancel() {
  std::lock_guard lock(mutex_);
  answers_.push_back(Answer{false, std::nullopt});
}

std::vector<PrintDialogRequest> HeadlessPrintDialog::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HeadlessPrintDialog::clear() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  requests_.clear();
}

void setPrintDialog(std::shared_ptr<PrintDialog> dialog) { DialogSlot::instance().install(std::move(dialog)); }

std::shared_ptr<PrintDialog> printDialog() { return DialogSlot::instance().current(); }

std::shared_ptr<HeadlessPrintDialog> headlessPrintDialog() { return DialogSlot::instance().headless(); }

std::optional<PrinterChoice> defaultPrinter() {
  // A non-empty QUORLIN_PRINT_TO_PDF takes the place of any CUPS default. An empty value is
  // treated as unset.
  if (const char* pdf = std::getenv("QUORLIN_PRINT_TO_PDF"); pdf && *pdf) {
    PrinterChoice choice;
    choice.kind = PrinterKind::PdfFile;
    choice.output = pdf;
    return choice;
  }
  auto name = print::cupsDefaultDestination();
  if (!name) return std::nullopt;
  PrinterChoice choice;
  // Only the name is filled in, and the kind is left at its default.
  choice.name = *name;
  return choice;
}

}  // namespace quorlin::platform

using namespace quorlin::platform;

extern "C" {

BOOL WINAPI PrintDlgA(PRINTDLGA* dialog) {
  // The error is cleared first, so a success leaves CommDlgExtendedError at 0.
  lastDialogError = 0;
  if (!dialog) return dialogFails(CDERR_INITIALIZATION);
  return guardedCall<BOOL>(FALSE, [&] {
    try {
      return runPrintDialog(*dialog);
    } catch (const std::bad_alloc&) {
      return dialogFails(CDERR_MEMALLOCFAILURE);
    }
  });
}

DWORD WINAPI CommDlgExtendedError() { return lastDialogError; }

}  // extern "C"
