// The runtime's printing, with Win32 names and semantics: the print dialog
// record and its run, device-mode and device-names blocks, printer device
// contexts with their capabilities, and the document and page calls.
//
// A printer device context draws into a 32-bit pixel buffer of the printable
// area, like any other device context. At the end of each page the page goes
// out as a page of a PDF document: with the fewest bits that hold its
// colours (a bilevel page as a 1-bit image, a grey one as 8-bit grey), Flate
// compressed. The document goes to a CUPS destination as a print job, or to
// a PDF file. Printers are named by their driver:
//   "CUPS"  the CUPS destination named by the device name;
//   "PDF"   a PDF file, whose path is the output name.
// The default printer is the PDF file named by the environment setting
// QUORLIN_PRINT_TO_PDF when it is set, else the CUPS default destination.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quorlin/platform/user.h"

using HINSTANCE = HANDLE;

// ---- the print dialog ----
constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_COLLATE = 0x00000010;
constexpr DWORD PD_PRINTTOFILE = 0x00000020;
constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_NOWARNING = 0x00000080;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNIC = 0x00000200;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
constexpr DWORD PD_SHOWHELP = 0x00000800;
constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
constexpr DWORD PD_ENABLESETUPHOOK = 0x00002000;
constexpr DWORD PD_ENABLEPRINTTEMPLATE = 0x00004000;
constexpr DWORD PD_ENABLESETUPTEMPLATE = 0x00008000;
constexpr DWORD PD_ENABLEPRINTTEMPLATEHANDLE = 0x00010000;
constexpr DWORD PD_ENABLESETUPTEMPLATEHANDLE = 0x00020000;
constexpr DWORD PD_DISABLEPRINTTOFILE = 0x00080000;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

// CommDlgExtendedError codes.
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD PDERR_SETUPFAILURE = 0x1001;
constexpr DWORD PDERR_RETDEFFAILURE = 0x1003;
constexpr DWORD PDERR_LOADDRVFAILURE = 0x1004;
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;

// The record of the print dialog: 66 bytes, packed. Pointer fields are
// pointer handles; hooks and templates are not supported and must be 0.
#pragma pack(push, 1)
struct PRINTDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // DEVMODEA; in: the printer's settings to start from
  HGLOBAL hDevNames;  // DEVNAMES; in: the printer to start from
  HDC hDC;            // out, with PD_RETURNDC
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  DWORD lCustData;
  DWORD lpfnPrintHook;
  DWORD lpfnSetupHook;
  DWORD lpPrintTemplateName;
  DWORD lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
};
#pragma pack(pop)
static_assert(sizeof(PRINTDLGA) == 66);

// ---- device settings ----
constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;
constexpr WORD DM_SPECVERSION = 0x0401;

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_YRESOLUTION = 0x00002000;

constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMPAPER_LETTER = 1;
constexpr int16_t DMPAPER_LEGAL = 5;
constexpr int16_t DMPAPER_A3 = 8;
constexpr int16_t DMPAPER_A4 = 9;
constexpr int16_t DMPAPER_A5 = 11;
constexpr int16_t DMPAPER_USER = 256;  // dmPaperWidth and dmPaperLength, in tenths of a millimetre
constexpr int16_t DMCOLOR_MONOCHROME = 1;
constexpr int16_t DMCOLOR_COLOR = 2;

// A printer's settings (Win32's DEVMODEA, 156 bytes). This runtime reads
// and writes the orientation, the paper, the resolution (dmPrintQuality
// and dmYResolution in dots per inch) and the colour choice.
struct DEVMODEA {
  char dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  int16_t dmOrientation;
  int16_t dmPaperSize;
  int16_t dmPaperLength;
  int16_t dmPaperWidth;
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  char dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEA) == 156);

// The printer's names: offsets in characters from the block's start to the
// NUL-terminated driver, device and output names that follow the header.
struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};
static_assert(sizeof(DEVNAMES) == 8);
constexpr WORD DN_DEFAULTPRN = 0x0001;

// ---- documents ----
struct DOCINFOA {
  int cbSize;
  const char* lpszDocName;
  const char* lpszOutput;  // non-null: the document goes to this PDF file instead
  const char* lpszDatatype;
  DWORD fwType;
};

constexpr int SP_ERROR = -1;

// GetDeviceCaps indexes that printers answer.
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_RASPRINTER = 2;

constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_NOT_READY = 21;  // the print server does not answer, or refuses the job

extern "C" {

// Shows the print dialog (or, with PD_RETURNDEFAULT, takes the default
// printer without one) and fills hDevMode, hDevNames and, with PD_RETURNDC,
// hDC. The caller frees the two blocks with GlobalFree and the context with
// DeleteDC. FALSE when cancelled (CommDlgExtendedError 0) or failed.
QUORLIN_EXPORT BOOL WINAPI PrintDlgA(PRINTDLGA* dialog);
// Why the calling thread's last PrintDlgA failed; 0 after a cancel or success.
QUORLIN_EXPORT DWORD WINAPI CommDlgExtendedError();

// A printer device context: `driver` "CUPS" or "PDF" (see above), `device`
// the CUPS destination (empty or null: the default), `output` the PDF file
// of the "PDF" driver; `settings` may be null. 0 when there is no such
// printer (ERROR_INVALID_PRINTER_NAME) or the page buffer does not fit.
QUORLIN_EXPORT HDC WINAPI CreateDCA(const char* driver, const char* device, const char* output,
                                    const DEVMODEA* settings);

// The job's number (> 0), or SP_ERROR when the printer refuses the document.
QUORLIN_EXPORT int WINAPI StartDocA(HDC dc, const DOCINFOA* document);
// Clears the page to white. > 0, or SP_ERROR.
QUORLIN_EXPORT int WINAPI StartPage(HDC dc);
// Sends the page to the document. > 0, or SP_ERROR.
QUORLIN_EXPORT int WINAPI EndPage(HDC dc);
// Completes the document: the PDF file is in place, or the job submitted.
QUORLIN_EXPORT int WINAPI EndDoc(HDC dc);
// Drops the document: no file is left and a submitted job is cancelled. A
// printer context deleted with a document open does the same.
QUORLIN_EXPORT int WINAPI AbortDoc(HDC dc);

}  // extern "C"

namespace quorlin::platform {

// A paper and its unprintable margins, in hundredths of a millimetre.
struct QUORLIN_EXPORT PaperSize {
  int32_t width = 0;
  int32_t length = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  // "letter", "legal", "a3", "a4", "a5" (any case); nothing for another name.
  static std::optional<PaperSize> named(const std::string& name);
  bool operator==(const PaperSize&) const = default;
};

enum class PrinterKind { Cups, PdfFile };

// A printer and its settings as a print dialog offers and answers them.
struct PrinterChoice {
  PrinterKind kind = PrinterKind::Cups;
  std::string name;    // the CUPS destination
  std::string output;  // the PDF file
  std::optional<PaperSize> paper;   // nothing: the printer's own
  int32_t resolution = 0;           // dots per inch; 0: the runtime's default
  bool landscape = false;
};

struct PrintDialogRequest {
  DWORD flags = 0;  // the PRINTDLGA flags the caller gave
  std::optional<PrinterChoice> offered;  // the printer the dialog starts with, if any
};

// What shows the print dialog: the headless one below, or a windowing
// backend's real dialog. Nothing: the user cancelled.
class QUORLIN_EXPORT PrintDialog {
 public:
  virtual ~PrintDialog();
  virtual std::optional<PrinterChoice> run(const PrintDialogRequest& request) = 0;
};

// A dialog that answers as told, like a menu choice scripted by a test or a
// command-line host: each run takes the oldest answer; with none left, Cancel.
class QUORLIN_EXPORT HeadlessPrintDialog final : public PrintDialog {
 public:
  std::optional<PrinterChoice> run(const PrintDialogRequest& request) override;
  // OK with this printer.
  void answerOk(PrinterChoice choice);
  // OK with the printer the dialog offers.
  void answerOkOffered();
  void answerCancel();
  // Every request the dialog was run with, oldest first.
  std::vector<PrintDialogRequest> requests() const;
  void clear();

 private:
  struct Answer {
    bool ok = false;
    std::optional<PrinterChoice> choice;  // nothing: the offered printer
  };
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<PrintDialogRequest> requests_;
};

// The dialog PrintDlgA shows; null puts the runtime's headless one back.
QUORLIN_EXPORT void setPrintDialog(std::shared_ptr<PrintDialog> dialog);
QUORLIN_EXPORT std::shared_ptr<PrintDialog> printDialog();
// The runtime's own headless dialog, for scripting its answers.
QUORLIN_EXPORT std::shared_ptr<HeadlessPrintDialog> headlessPrintDialog();

// The printer PrintDlgA offers when asked for the default: nothing when
// there is none.
QUORLIN_EXPORT std::optional<PrinterChoice> defaultPrinter();

}  // namespace quorlin::platform
