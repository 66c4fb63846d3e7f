// Printing through PDF files, checked with poppler's tools: printer device
// contexts and their capabilities, documents and pages, the image format a
// page takes, the print dialog and its device records, failures that leave
// nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quorlin/platform/print.h"
#include "quorlin/platform/unique_handles.h"
#include "quorlin/testing/pdf_reader.h"
#include "quorlin/testing/programs.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::platform {
namespace {

using quorlin::testing::EnvSetting;

using quorlin::testing::TempDir;

// An adapter so that UniqueHandle can close a DC through DeleteDC.
void deleteDC(HANDLE dc) { DeleteDC(dc); }
using UniqueDC = UniqueHandle<deleteDC>;

// The dmFields bits mark which three fields the printer should read. Fields left unflagged keep
// their zero values and are meant to be ignored.
DEVMODEA settings(int16_t paper, int16_t dpi, bool landscape = false) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_ORIENTATION;
  mode.dmPaperSize = paper;
  mode.dmPrintQuality = dpi;
  mode.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  return mode;
}

// How far poppler's rendering may stray from a colour.
constexpr int VIEWER_ROUNDING = 4;

void fill(HDC dc, RECT area, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// One page drawn by `draw` into a PDF file printer; the PDF's path.
std::string printOnePage(const TempDir& dir, const DEVMODEA& mode, const std::function<void(HDC)>& draw) {
  // EXPECT rather than ASSERT lets the helper return the path even after a failed step, so the
  // caller's own checks still run and report.
  const std::string pdf = dir.file("page.pdf");
  UniqueDC dc(CreateDCA("PDF", nullptr, pdf.c_str(), &mode));
  EXPECT_TRUE(dc);
  DOCINFOA document{sizeof(DOCINFOA), "one page", nullptr, nullptr, 0};
  EXPECT_GT(StartDocA(dc.get(), &document), 0);
  EXPECT_GT(StartPage(dc.get()), 0);
  draw(dc.get());
  EXPECT_GT(EndPage(dc.get()), 0);
  EXPECT_GT(EndDoc(dc.get()), 0);
  return pdf;
}

// Every test runs with no CUPS server, so that the default printer is the
// PDF file of QUORLIN_PRINT_TO_PDF or nothing.
class Printing : public ::testing::Test {
 protected:
  // The headless dialog lives for the whole process, so scripted answers and recorded requests are
  // cleared around each test to keep tests from seeing each other's.
  void SetUp() override { headlessPrintDialog()->clear(); }
  void TearDown() override { headlessPrintDialog()->clear(); }

  TempDir dir_;
  // The socket does not exist, so every CUPS call finds no server.
  EnvSetting noServer_{"CUPS_SERVER", "/nonexistent/quorlin-no-cups.sock"};
  // A null value removes the variable for the test's length.
  EnvSetting noPdf_{"QUORLIN_PRINT_TO_PDF", nullptr};
};

TEST_F(Printing, APrinterContextAnswersForItsPaperAndResolution) {
  struct Case {
    const char* what;
    DEVMODEA mode;
    int width, height, physicalWidth, physicalHeight;
    double pointsWide, pointsHigh;
  };
  // Letter is 8.5 × 11 in, so at 100 dpi it is 850 × 1100 pixels and 612 × 792 pt. A4 is 210 × 297
  // mm, which is 595.28 × 841.89 pt; at 72 dpi that is 595 × 842 pixels. Physical and printable
  // sizes are equal, so a PDF printer's page has no margins.
  const Case cases[] = {
      {"letter at 100 dpi", settings(DMPAPER_LETTER, 100), 850, 1100, 850, 1100, 612, 792},
      {"A4 at 72 dpi", settings(DMPAPER_A4, 72), 595, 842, 595, 842, 595.28, 841.89},
      {"letter turned", settings(DMPAPER_LETTER, 100, true), 1100, 850, 1100, 850, 792, 612},
  };
  for (const Case& c : cases) {
    const std::string pdf = dir_.file("caps.pdf");
    // The device name plays no part in choosing a PDF printer.
    UniqueDC dc(CreateDCA("PDF", "anything", pdf.c_str(), &c.mode));
    ASSERT_TRUE(dc) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc.get(), TECHNOLOGY), DT_RASPRINTER) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc.get(), HORZRES), c.width) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc.get(), VERTRES), c.height) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc.get(), PHYSICALWIDTH), c.physicalWidth) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc.get(), PHYSICALHEIGHT), c.physicalHeight) << c.what;
    EXPECT_EQ(GetDeviceCaps(dc.get(), LOGPIXELSX), c.mode.dmPrintQuality) << c.what;
    DOCINFOA document{sizeof(DOCINFOA), c.what, nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc.get(), &document), 0);
    ASSERT_GT(StartPage(dc.get()), 0);
    ASSERT_GT(EndPage(dc.get()), 0);
    ASSERT_GT(EndDoc(dc.get()), 0);
    const auto size = quorlin::testing::pdfPageSize(pdf);
    EXPECT_NEAR(size.width, c.pointsWide, 0.01) << c.what;
    EXPECT_NEAR(size.height, c.pointsHigh, 0.01) << c.what;
    // The title given to StartDocA becomes the PDF's Title.
    EXPECT_EQ(quorlin::testing::pdfInfo(pdf).at("Title"), c.what);
  }
}

TEST_F(Printing, APageTakesTheFewestBitsThatHoldItsColoursAndKeepsItsPixels) {
  struct Case {
    const char* what;
    std::function<void(HDC)> draw;
    const char* colour;
    int bits;
  };
  // Each case adds colours until the next format is needed. White alone, or white with black, fits
  // in one bit of grey. White and blue need a two-entry palette. Three greys need eight bits of
  // grey. Red, green and white need an eight-bit palette. The "many colours" case has more than
  // 256 colours and falls back to RGB.
  const Case cases[] = {
      {"blank", [](HDC) {}, "gray", 1},
      {"black on white", [](HDC dc) { fill(dc, {3, 5, 40, 9}, RGB(0, 0, 0)); }, "gray", 1},
      {"blue on white", [](HDC dc) { fill(dc, {0, 0, 17, 30}, RGB(0, 0, 255)); }, "index", 1},
      {"greys",
       [](HDC dc) {
         fill(dc, {0, 0, 10, 10}, RGB(128, 128, 128));
         fill(dc, {10, 10, 20, 20}, RGB(0, 0, 0));
       },
       "gray", 8},
      {"a few colours",
       [](HDC dc) {
         fill(dc, {0, 0, 10, 10}, RGB(255, 0, 0));
         fill(dc, {10, 0, 20, 10}, RGB(0, 255, 0));
       },
       "index", 8},
      {"many colours",
       [](HDC dc) {
         // For x from 0 to 299, the triple (x & 0xFF, x >> 2, 3) never repeats: x = 0 and x = 256
         // share a red of 0 but have greens 0 and 64. Those 300 colours, plus the green block and
         // white, make 302, more than a palette holds.
         for (int x = 0; x < 300; ++x) fill(dc, {x, 5, x + 1, 15}, RGB(x & 0xFF, x >> 2, 3));
         fill(dc, {0, 20, 30, 30}, RGB(10, 200, 90));
       },
       "rgb", 8},
  };
  for (const Case& c : cases) {
    // Letter at 72 dpi: 612 x 792 pixels, one a point, so that a page
    // rendered at 72 dpi shows the image's pixels one for one.
    const std::string pdf = printOnePage(dir_, settings(DMPAPER_LETTER, 72), [&](HDC dc) { c.draw(dc); });
    const auto list = quorlin::testing::pdfImageList(pdf);
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_EQ(list[0].colour, c.colour) << c.what;
    EXPECT_EQ(list[0].bitsPerComponent, c.bits) << c.what;
    EXPECT_EQ(list[0].width, 612) << c.what;
    EXPECT_EQ(list[0].height, 792) << c.what;
    // The page drawn again on a plain bitmap: the stored samples equal it
    // (but for a one-bit palette, which poppler gives back as bare bits),
    // and the page as a PDF viewer shows it is the same up to the viewer's
    // smoothing of edges.
    const HDC memory = CreateCompatibleDC(0);
    // A plain bitmap of the page's size serves as the reference, drawn by the same code as the
    // printed page.
    const HBITMAP bitmap = CreateCompatibleBitmap(memory, 612, 792);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    // It starts white, as `startPage` whitens the printer's page, so both begin alike.
    fill(memory, {0, 0, 612, 792}, RGB(255, 255, 255));
    c.draw(memory);
    const auto stored = quorlin::testing::pdfImages(pdf, dir_.path());
    const auto shown = quorlin::testing::pdfPageRendered(pdf, 72, dir_.path());
    ASSERT_EQ(stored.size(), 1u) << c.what;
    ASSERT_EQ(shown.width, 612) << c.what;
    ASSERT_EQ(shown.height, 792) << c.what;
    const bool barePalette = list[0].colour == "index" && list[0].bitsPerComponent == 1;
    auto drawn = [&](int x, int y) {
      // Coordinates are clamped, so the neighbour checks near the edges read the edge pixel itself
      // and never step outside the bitmap.
      const COLORREF colour = GetPixel(memory, std::clamp(x, 0, 611), std::clamp(y, 0, 791));
      return static_cast<uint32_t>(GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour));
    };
    int storedDifferences = 0;
    int shownDifferences = 0;
    for (int y = 0; y < 792; ++y)
      for (int x = 0; x < 612; ++x) {
        const uint32_t rgb = drawn(x, y);
        // The comparison is a bool, so each pixel adds 0 or 1 to the count.
        storedDifferences += !barePalette && stored[0].at(x, y) != rgb;
        // The viewer smooths edges: only pixels amid their own colour are compared.
        bool amid = true;
        // A pixel counts as amid its own colour only when the two pixels on each of its four sides
        // match it.
        for (int d = 1; d <= 2; ++d)
          amid = amid && drawn(x - d, y) == rgb && drawn(x + d, y) == rgb && drawn(x, y - d) == rgb &&
                 drawn(x, y + d) == rgb;
        // Each of the three channels is compared on its own, so one pixel off in two channels
        // counts twice.
        if (amid)
          for (int shift : {0, 8, 16})
            shownDifferences += std::abs(static_cast<int>((shown.at(x, y) >> shift) & 0xFF) -
                                         static_cast<int>((rgb >> shift) & 0xFF)) > VIEWER_ROUNDING;
      }
    EXPECT_EQ(storedDifferences, 0) << c.what;
    EXPECT_EQ(shownDifferences, 0) << c.what;
    // The original bitmap is selected back first, because Win32 does not delete a bitmap that is
    // still selected into a DC.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
  }
}

TEST_F(Printing, EveryPageOfADocumentGoesOutAndTheOutputNameWins) {
  const std::string named = dir_.file("printer.pdf");
  const std::string chosen = dir_.file("chosen.pdf");
  const DEVMODEA mode = settings(DMPAPER_LETTER, 75);
  // The driver name is matched in lower case too.
  UniqueDC dc(CreateDCA("pdf", nullptr, named.c_str(), &mode));
  ASSERT_TRUE(dc);
  // The title is not plain ASCII, so it goes through the UTF-16BE form of a PDF text string. The
  // parentheses show they survive too.
  DOCINFOA document{sizeof(DOCINFOA), "Straße (draft)", chosen.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(dc.get(), &document), 0);
  // The second StartDocA is refused while the first document stays open and usable, as the rest of
  // the test shows.
  EXPECT_EQ(StartDocA(dc.get(), &document), SP_ERROR) << "one document at a time";
  for (int page = 0; page < 3; ++page) {
    ASSERT_GT(StartPage(dc.get()), 0);
    fill(dc.get(), {0, 0, 10 * (page + 1), 10}, RGB(0, 0, 0));
    ASSERT_GT(EndPage(dc.get()), 0);
  }
  // Pages are written into a part file, which takes the output name only when the document ends.
  EXPECT_FALSE(std::filesystem::exists(chosen)) << "the file appears whole, at the end";
  ASSERT_GT(EndDoc(dc.get()), 0);
  // The output named in the document record wins, so the printer's own file is never created.
  EXPECT_FALSE(std::filesystem::exists(named));
  const auto info = quorlin::testing::pdfInfo(chosen);
  EXPECT_EQ(info.at("Pages"), "3");
  EXPECT_EQ(info.at("Title"), "Straße (draft)");
  EXPECT_EQ(quorlin::testing::pdfImageList(chosen).size(), 3u);
  // The single entry is the finished PDF: the part file has been renamed, not copied.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "no part file is left";
}

TEST_F(Printing, CallsOutOfOrderAndRefusedDocumentsLeaveNothing) {
  const std::string pdf = dir_.file("out.pdf");
  const DEVMODEA mode = settings(DMPAPER_A5, 72);
  DOCINFOA document{sizeof(DOCINFOA), "doc", nullptr, nullptr, 0};
  {
    UniqueDC dc(CreateDCA("PDF", nullptr, pdf.c_str(), &mode));
    // Every page and document call before StartDocA is refused.
    EXPECT_EQ(StartPage(dc.get()), SP_ERROR) << "no document";
    EXPECT_EQ(EndPage(dc.get()), SP_ERROR);
    EXPECT_EQ(EndDoc(dc.get()), SP_ERROR);
    ASSERT_GT(StartDocA(dc.get(), &document), 0);
    EXPECT_EQ(EndPage(dc.get()), SP_ERROR) << "no page";
    ASSERT_GT(StartPage(dc.get()), 0);
    EXPECT_EQ(StartPage(dc.get()), SP_ERROR) << "a page is open";
    ASSERT_GT(AbortDoc(dc.get()), 0);
    // After an abort, no document is open, so EndDoc has nothing to end.
    EXPECT_EQ(EndDoc(dc.get()), SP_ERROR) << "the document is gone";
  }
  {
    // Here the DC is deleted while its document is still open. Its destructor drops the document,
    // and the final emptiness check confirms no file is left.
    UniqueDC dc(CreateDCA("PDF", nullptr, pdf.c_str(), &mode));
    ASSERT_GT(StartDocA(dc.get(), &document), 0);
    ASSERT_GT(StartPage(dc.get()), 0);
    ASSERT_GT(EndPage(dc.get()), 0);
  }  // deleted with the document open
  {
    // The folder does not exist, so the printer can be made, but its file cannot.
    const std::string nowhere = dir_.file("missing/out.pdf");
    UniqueDC dc(CreateDCA("PDF", nullptr, nowhere.c_str(), &mode));
    ASSERT_TRUE(dc) << "the printer exists; its document is refused";
    EXPECT_EQ(StartDocA(dc.get(), &document), SP_ERROR);
    // The error from failing to create the file reaches the caller unchanged.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A cbSize of 4 is shorter than DOCINFOA, so the record is refused.
    DOCINFOA small{4, "doc", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocA(dc.get(), &small), SP_ERROR);
  }
  // None of the three blocks left anything in the folder: no finished file and no part file.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  // A null DC and a memory DC are both refused, since neither has a printer behind it.
  EXPECT_EQ(StartDocA(0, &document), SP_ERROR);
  const HDC memory = CreateCompatibleDC(0);
  EXPECT_EQ(StartDocA(memory, &document), SP_ERROR) << "not a printer";
  DeleteDC(memory);
}

TEST_F(Printing, PrintersThatCannotBeAreRefused) {
  const std::string pdf = dir_.file("out.pdf");
  // 5000 dpi is over the resolution limit, so the printer is refused.
  DEVMODEA tooFine = settings(DMPAPER_A4, 5000);
  DEVMODEA tooLarge{};
  tooLarge.dmSize = sizeof tooLarge;
  tooLarge.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PRINTQUALITY;
  // dmPaperWidth is in tenths of a millimetre, so 30000 is 3000 mm. At 1200 dpi that is about 141
  // 700 pixels a side, too large for a bitmap.
  tooLarge.dmPaperWidth = 30000;  // three metres
  tooLarge.dmPaperLength = 30000;
  tooLarge.dmPrintQuality = 1200;
  struct Case {
    const char* what;
    const char* driver;
    const char* output;
    const DEVMODEA* mode;
    DWORD error;
  };
  const Case cases[] = {
      {"an unknown driver", "WINSPOOL", pdf.c_str(), nullptr, ERROR_INVALID_PRINTER_NAME},
      {"a PDF printer without a file", "PDF", "", nullptr, ERROR_INVALID_PRINTER_NAME},
      {"no CUPS server", "CUPS", nullptr, nullptr, ERROR_INVALID_PRINTER_NAME},
      {"a resolution past the limit", "PDF", pdf.c_str(), &tooFine, ERROR_INVALID_PARAMETER},
      {"a page too large for a bitmap", "PDF", pdf.c_str(), &tooLarge, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // The last error is cleared first, so a value left over from an earlier case cannot pass the
    // check.
    SetLastError(0);
    EXPECT_EQ(CreateDCA(c.driver, nullptr, c.output, c.mode), 0u) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

// The two blocks of a dialog's answer, read back.
struct Answer {
  std::string driver, device, output;
  WORD isDefault = 0;
  DEVMODEA mode{};
};

Answer readBlocks(const PRINTDLGA& dialog) {
  Answer answer;
  GlobalLockGuard names(dialog.hDevNames);
  DEVNAMES header;
  // DEVNAMES sits at the start of the block, followed by its strings. Its offsets count characters
  // from the block's start, and in this ANSI block a character is one byte.
  std::memcpy(&header, names.data(), sizeof header);
  answer.driver = reinterpret_cast<const char*>(names.data() + header.wDriverOffset);
  answer.device = reinterpret_cast<const char*>(names.data() + header.wDeviceOffset);
  answer.output = reinterpret_cast<const char*>(names.data() + header.wOutputOffset);
  answer.isDefault = header.wDefault;
  GlobalLockGuard mode(dialog.hDevMode);
  // The mode block holds exactly one DEVMODEA, with no driver data after it.
  EXPECT_EQ(mode.size(), sizeof(DEVMODEA));
  std::memcpy(&answer.mode, mode.data(), sizeof answer.mode);
  return answer;
}

void release(PRINTDLGA& dialog) {
  // The DC and both blocks belong to the caller after a successful PrintDlgA. They are freed here
  // and the handles zeroed, so a second release does nothing.
  if (dialog.hDC) DeleteDC(dialog.hDC);
  if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
  if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
  dialog.hDC = dialog.hDevMode = dialog.hDevNames = 0;
}

PRINTDLGA dialogRecord(DWORD flags) {
  PRINTDLGA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.Flags = flags;
  return dialog;
}

TEST_F(Printing, TheDefaultPrinterComesWithoutADialog) {
  PRINTDLGA dialog = dialogRecord(PD_RETURNDC | PD_RETURNDEFAULT);
  // There is no QUORLIN_PRINT_TO_PDF and no server, so there is no default to return.
  EXPECT_FALSE(PrintDlgA(&dialog));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN) << "no printer at all";
  EXPECT_EQ(dialog.hDC, 0u);
  const std::string pdf = dir_.file("default.pdf");
  const EnvSetting toPdf("QUORLIN_PRINT_TO_PDF", pdf.c_str());
  ASSERT_TRUE(PrintDlgA(&dialog));
  // PD_RETURNDEFAULT never shows a dialog, so no request is recorded.
  EXPECT_TRUE(headlessPrintDialog()->requests().empty()) << "no dialog was shown";
  ASSERT_NE(dialog.hDC, 0u);
  // With no settings, the default printer prints at 600 dpi.
  EXPECT_EQ(GetDeviceCaps(dialog.hDC, LOGPIXELSX), 600);
  const Answer answer = readBlocks(dialog);
  EXPECT_EQ(answer.driver, "PDF");
  EXPECT_EQ(answer.output, pdf);
  EXPECT_EQ(answer.isDefault, DN_DEFAULTPRN);
  EXPECT_EQ(answer.mode.dmPrintQuality, 600);
  EXPECT_EQ(answer.mode.dmSize, sizeof(DEVMODEA));
  // The copy shares the first answer's handles. The refused call leaves them alone, so they are
  // freed only once, by `release`.
  PRINTDLGA again = dialog;
  EXPECT_FALSE(PrintDlgA(&again)) << "the default comes only into empty blocks";
  EXPECT_EQ(CommDlgExtendedError(), PDERR_RETDEFFAILURE);
  release(dialog);
}

TEST_F(Printing, TheDialogIsAnsweredAsScripted) {
  const std::string offeredPdf = dir_.file("default.pdf");
  const EnvSetting toPdf("QUORLIN_PRINT_TO_PDF", offeredPdf.c_str());
  auto dialog = headlessPrintDialog();
  PRINTDLGA record = dialogRecord(PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION);
  // No answer has been scripted, so the dialog cancels and the extended error is 0.
  EXPECT_FALSE(PrintDlgA(&record)) << "nobody answers: cancelled";
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  dialog->answerCancel();
  EXPECT_FALSE(PrintDlgA(&record));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(record.hDC, 0u);
  // A cancelled dialog writes nothing into the record.
  EXPECT_EQ(record.hDevMode, 0u);

  PrinterChoice a4;
  a4.kind = PrinterKind::PdfFile;
  a4.output = dir_.file("chosen.pdf");
  a4.paper = PaperSize::named("A4");
  a4.resolution = 300;
  a4.landscape = true;
  dialog->answerOk(a4);
  ASSERT_TRUE(PrintDlgA(&record));
  Answer answer = readBlocks(record);
  EXPECT_EQ(answer.output, a4.output);
  // The chosen file is not the default printer's, so the names block does not mark it as the
  // default.
  EXPECT_EQ(answer.isDefault, 0);
  EXPECT_EQ(answer.mode.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(answer.mode.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(answer.mode.dmPrintQuality, 300);
  // In landscape the width is A4's 297 mm side: 297 / 25.4 × 300 = 3507.9, rounded to 3508 pixels.
  EXPECT_EQ(GetDeviceCaps(record.hDC, HORZRES), 3508) << "A4 turned, 297 mm at 300 dpi";
  const auto requests = dialog->requests();
  // Two cancelled runs and this one: every run is recorded, answered or not.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].flags, PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION);
  ASSERT_TRUE(requests[2].offered);
  // The record had no blocks, so the dialog was offered the default printer.
  EXPECT_EQ(requests[2].offered->output, offeredPdf) << "the dialog starts at the default printer";

  // Shown again with the last answer's blocks, the dialog starts there and
  // the old blocks are replaced.
  DeleteDC(record.hDC);
  // The old DC is deleted here, since the next answer brings a new one. The blocks are kept and
  // become what the dialog is offered.
  record.hDC = 0;
  dialog->answerOkOffered();
  ASSERT_TRUE(PrintDlgA(&record));
  // The offered printer is read back from the blocks of the last answer, with its resolution and
  // orientation.
  const auto offered = dialog->requests().back().offered;
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->output, a4.output);
  EXPECT_EQ(offered->resolution, 300);
  EXPECT_TRUE(offered->landscape);
  EXPECT_EQ(GetDeviceCaps(record.hDC, HORZRES), 3508);
  release(record);
}

TEST_F(Printing, ADialogRecordTheRuntimeCannotHonourIsRefused) {
  PRINTDLGA wrongSize = dialogRecord(PD_RETURNDC);
  // 120 is not the size of PRINTDLGA, so the record is refused.
  wrongSize.lStructSize = 120;
  EXPECT_FALSE(PrintDlgA(&wrongSize));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  PRINTDLGA hooked = dialogRecord(PD_RETURNDC | PD_ENABLEPRINTHOOK);
  EXPECT_FALSE(PrintDlgA(&hooked));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
  PRINTDLGA templated = dialogRecord(PD_ENABLEPRINTTEMPLATE);
  EXPECT_FALSE(PrintDlgA(&templated));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOTEMPLATE);
  // Refused records never reach the dialog.
  EXPECT_TRUE(headlessPrintDialog()->requests().empty());
  PrinterChoice nowhere;
  nowhere.name = "no-such-queue";
  // The dialog answers with a CUPS queue, but there is no server, so resolving it fails after the
  // dialog has run.
  headlessPrintDialog()->answerOk(nowhere);
  PRINTDLGA missing = dialogRecord(PD_RETURNDC);
  EXPECT_FALSE(PrintDlgA(&missing));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_PRINTERNOTFOUND);
  // Because the printer cannot be found, the record gets no blocks.
  EXPECT_EQ(missing.hDevMode, 0u);
}

}  // namespace
}  // namespace quorlin::platform
