// The real print dialog, on Qt's offscreen platform: QPrintDialog set up as
// the printer offered, without a page range or a selection as the flags
// say, its answer the runtime's printer choice; PrintDlgA through it.
#include <QPrintDialog>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>

#include "qt_test_application.h"
#include "quorlin/platform/kernel.h"
#include "quorlin/qt/print_dialog.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::qt::testing {
namespace {

// The first test case expects these flags to hide the page-range and selection options;
// PD_RETURNDC alone leaves both of them offered.
constexpr DWORD CONTROL_FLAGS = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;

// Once the dialog is up, `answer` looks at it and closes it.
void whenShown(std::function<void(QPrintDialog&)> answer) {
  // The timer has no parent and polls every 10 ms. It fires inside the modal dialog's nested event
  // loop, so a test can call run() synchronously and still answer the dialog. Once it finds the
  // dialog, it stops and deletes itself.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      answer(*dialog);
    }
  });
  poll->start(10);
}

class QtPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("CUPS_SERVER", "/nonexistent/quorlin-no-cups.sock", 1);
    offered_.kind = platform::PrinterKind::PdfFile;
    offered_.output = dir_.file("offered.pdf");
    offered_.paper = platform::PaperSize::named("letter");
    offered_.resolution = 300;
  }
  // Resets the runtime's print dialog so that an installation made by one test does not carry into
  // the next.
  void TearDown() override { platform::setPrintDialog(nullptr); }

  quorlin::testing::TempDir dir_;
  platform::PrinterChoice offered_;
};

TEST_F(QtPrint, TheDialogOffersWhatTheFlagsAllowAndAnswersWithThePrinterLeftInIt) {
  struct Case {
    DWORD flags;
    bool pageRange;
    bool selection;
  };
  for (const Case& c : {Case{CONTROL_FLAGS, false, false}, Case{PD_RETURNDC, true, true}}) {
    // Empty optionals tell a dialog that never appeared apart from one that showed the options
    // switched off.
    std::optional<bool> pageRange, selection;
    whenShown([&](QPrintDialog& dialog) {
      pageRange = dialog.testOption(QAbstractPrintDialog::PrintPageRange);
      selection = dialog.testOption(QAbstractPrintDialog::PrintSelection);
      dialog.accept();
    });
    QtPrintDialog dialog;
    const auto choice = dialog.run(platform::PrintDialogRequest{c.flags, offered_});
    ASSERT_TRUE(pageRange);
    EXPECT_EQ(*pageRange, c.pageRange) << c.flags;
    EXPECT_EQ(*selection, c.selection) << c.flags;
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->kind, platform::PrinterKind::PdfFile);
    EXPECT_EQ(choice->output, offered_.output);
    ASSERT_TRUE(choice->paper);
    // The letter paper that was offered comes back with these dimensions, in portrait.
    EXPECT_EQ(choice->paper->width, 21590);
    EXPECT_EQ(choice->paper->length, 27940);
    EXPECT_FALSE(choice->landscape);
    EXPECT_EQ(choice->resolution, 300);
  }
}

TEST_F(QtPrint, ACancelledDialogChoosesNothing) {
  whenShown([](QPrintDialog& dialog) { dialog.reject(); });
  QtPrintDialog dialog;
  EXPECT_FALSE(dialog.run(platform::PrintDialogRequest{CONTROL_FLAGS, offered_}));
}

TEST_F(QtPrint, PrintDlgAShowsTheRealDialogOnceInstalled) {
  installPrintDialog();
  const auto installed = platform::printDialog();
  // A second installation must keep the first dialog object.
  installPrintDialog();
  EXPECT_EQ(platform::printDialog(), installed) << "installed once";
  // The chosen output path reaches the runtime through QUORLIN_PRINT_TO_PDF, which is set only
  // around the PrintDlgA call.
  const std::string chosen = dir_.file("chosen.pdf");
  ::setenv("QUORLIN_PRINT_TO_PDF", chosen.c_str(), 1);
  bool shown = false;
  whenShown([&](QPrintDialog& dialog) {
    shown = true;
    dialog.accept();
  });
  PRINTDLGA record{};
  record.lStructSize = sizeof record;
  record.Flags = CONTROL_FLAGS;
  const BOOL accepted = PrintDlgA(&record);
  ::unsetenv("QUORLIN_PRINT_TO_PDF");
  EXPECT_TRUE(shown);
  ASSERT_TRUE(accepted) << CommDlgExtendedError();
  EXPECT_NE(record.hDC, 0u);
  EXPECT_GT(GetDeviceCaps(record.hDC, HORZRES), 0);
  // The caller of PrintDlgA owns the device context and both global handles, so the test releases
  // them.
  DeleteDC(record.hDC);
  GlobalFree(record.hDevMode);
  GlobalFree(record.hDevNames);
  // An empty request list on the headless dialog shows that the call went through the installed Qt
  // dialog.
  EXPECT_TRUE(platform::headlessPrintDialog()->requests().empty()) << "the headless dialog was not asked";
}

}  // namespace
}  // namespace quorlin::qt::testing
