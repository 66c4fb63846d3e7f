// Printing and quick views from the control over the fake engine: the print
// dialog or the default printer, the render request for the printer byte for
// byte, the part of the page printed and its scale, every failure printing
// nothing and releasing everything; the quick-view record and its name.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "fake_engine.h"
#include "quorlin/platform/print.h"
#include "quorlin/testing/pdf_reader.h"
#include "quorlin/testing/programs.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::control::testing {
namespace {

using quorlin::testing::EnvSetting;

using com::Variant;
using platform::PaperSize;
using platform::PrinterChoice;
using platform::PrinterKind;

constexpr DWORD DIALOG_FLAGS = 0x010C;
// The fixture's ambient fore colour, COLOR_WINDOWTEXT, translated.
constexpr uint32_t FORE_RGB = 0x000000;

// Letter at 72 dpi: 612 x 792 printer pixels, one a point.
constexpr int32_t PRINTABLE_WIDTH = 612;
constexpr int32_t PRINTABLE_HEIGHT = 792;

// The headless print dialog is shared, so SetUp and TearDown clear it to keep one test's answers
// and requests out of the next.
class ControlPrint : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    platform::headlessPrintDialog()->clear();
  }
  void TearDown() override {
    platform::headlessPrintDialog()->clear();
    ControlFixture::TearDown();
  }
  // The fake engine's document in a window, viewed at `zoom` from `origin`.
  void viewAt(int width, int height, double zoom, double originX, double originY) {
    window_ = host_->showInWindow(width, height);
    ASSERT_EQ(host_->put("FileName", Variant("/docs/page.tif")), S_OK);
    act(rView);
    core_->m_zoom = zoom;
    core_->m_originX = originX;
    core_->m_originY = originY;
    engine_->renders.clear();
    engine_->destinations.clear();
    host_->clearEvents();
  }
  // Forces a paint after setting Action, so the control's drawing for it has run before the
  // checks.
  void act(int16_t action) {
    ASSERT_EQ(host_->put("Action", Variant(action)), S_OK);
    UpdateWindow(window_);
  }
  // Letter at 72 dpi gives the 612 x 792 printable area the constants above assume.
  PrinterChoice pdfPrinter() const {
    PrinterChoice choice;
    choice.kind = PrinterKind::PdfFile;
    choice.output = dir_.file("chosen.pdf");
    choice.paper = PaperSize::named("letter");
    choice.resolution = 72;
    return choice;
  }
  // Prints through the dialog, answered with the Letter PDF printer.
  void printToPdf() {
    ASSERT_EQ(host_->put("UsePrinterDialogBox", Variant(true)), S_OK);
    platform::headlessPrintDialog()->answerOk(pdfPrinter());
    act(rPrint);
  }
  // Statuses of the ViewComplete events only, in the order raised.
  std::vector<int32_t> viewCompletes() {
    std::vector<int32_t> statuses;
    for (const ControlEvent& event : host_->events())
      if (event.id == EVENT_VIEW_COMPLETE) statuses.push_back(event.arguments.at(0).toInt());
    return statuses;
  }

  quorlin::testing::TempDir dir_;
  HWND window_ = 0;
  // Points the print server at a socket that does not exist and unsets the PDF fallback, so only a
  // printer a test names can print.
  EnvSetting noServer_{"CUPS_SERVER", "/nonexistent/quorlin-no-cups.sock"};
  EnvSetting noPdf_{"QUORLIN_PRINT_TO_PDF", nullptr};
};

TEST_F(ControlPrint, TheDialogOrTheDefaultPrinterAsAsked) {
  struct Case {
    bool useDialog;
    int16_t viewFlag;
    bool dialogShown;
  };
  // The dialog shows when UsePrinterDialogBox is true or ViewFlag has 0x10; 0x2F lacks 0x10, so it
  // prints to the default.
  const Case cases[] = {{false, 0, false}, {true, 0, true}, {false, 0x10, true}, {true, 0x10, true}, {false, 0x2F, false}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.useDialog) + "/" + std::to_string(c.viewFlag);
    create();
    platform::headlessPrintDialog()->clear();
    viewAt(400, 300, 1.0, 0, 0);
    const std::string byDefault = dir_.file("default.pdf");
    // The default printer writes here; the dialog, when shown, must offer this same output as its
    // starting choice.
    const EnvSetting toPdf("QUORLIN_PRINT_TO_PDF", byDefault.c_str());
    host_->put("UsePrinterDialogBox", Variant(c.useDialog));
    host_->put("ViewFlag", Variant(c.viewFlag));
    platform::headlessPrintDialog()->answerOk(pdfPrinter());
    act(rPrint);
    const auto requests = platform::headlessPrintDialog()->requests();
    ASSERT_EQ(requests.size(), c.dialogShown ? 1u : 0u) << what;
    if (c.dialogShown) {
      EXPECT_EQ(requests[0].flags, DIALOG_FLAGS) << what << ": a device context, no page numbers, no selection";
      ASSERT_TRUE(requests[0].offered) << what;
      EXPECT_EQ(requests[0].offered->output, byDefault) << what;
    }
    const std::string printed = c.dialogShown ? dir_.file("chosen.pdf") : byDefault;
    EXPECT_TRUE(std::filesystem::exists(printed)) << what;
    // The PDF's Title is the document's file name.
    EXPECT_EQ(quorlin::testing::pdfInfo(printed).at("Title"), "/docs/page.tif") << what;
    std::filesystem::remove(printed);
    EXPECT_EQ(engine_->renders.size(), 1u) << what;
    EXPECT_EQ(viewCompletes(), std::vector<int32_t>{0}) << what;
  }
}

TEST_F(ControlPrint, ThePrintRecordIsFilledByteForByte) {
  struct Case {
    const char* what;
    uint16_t kind;
    std::function<void(HostedControl&)> arrange;
    uint32_t foreground;
    uint32_t flags;
    int32_t loadedDataKind;
    bool drawingPage;
  };
  const auto none = [](HostedControl&) {};
  // The first case sets ViewFlag 0x0E and RasterScale 2, which give render flags to a quick view
  // below, yet the print's flags stay 0.
  const Case cases[] = {
      {"a raster page: ForeColor, and none of the screen's flags", KIND_MONO_RASTER,
       [](HostedControl& h) {
         h.put("ForeColor", Variant(int32_t{0x00123456}));
         h.put("RasterScale", Variant(int16_t{2}));
         h.put("KeepVectorColors", Variant(true));
         h.put("FillPolygons", Variant(false));
         h.put("ViewFlag", Variant(int16_t{0x0E}));
       },
       0x123456, 0, 0, false},
      {"a drawing in colour", KIND_DRAWING, none, 0xFF000000u, 0, 0, true},
      {"a drawing in monochrome: ForeColor, not the inverse of the back colour", KIND_DRAWING_EX,
       [](HostedControl& h) { h.put("Monochrome", Variant(true)); }, FORE_RGB, 0, 0, true},
      {"a drawing without fill", KIND_DRAWING,
       [](HostedControl& h) { h.put("FillPolygons", Variant(false)); }, 0xFF000000u, RENDER_NO_POLYGON_FILL, 0, true},
      {"ViewFlag 0x04 and 0x08 do not act on a print", KIND_DRAWING,
       [](HostedControl& h) { h.put("ViewFlag", Variant(int16_t{0x0C})); }, 0xFF000000u, 0, 0, true},
      {"loaded data", KIND_LOADED_DATA, none, FORE_RGB, 0, 1, false},
  };
  for (const Case& c : cases) {
    create();
    platform::headlessPrintDialog()->clear();
    engine_->kind = c.kind;
    engine_->pageWidth = 1000;
    engine_->pageHeight = 800;
    viewAt(400, 200, 2.0, 10.4, 5.9);
    host_->put("PageNumber", Variant(int32_t{2}));
    UpdateWindow(window_);
    c.arrange(*host_);
    engine_->renders.clear();
    engine_->destinations.clear();
    printToPdf();
    ASSERT_EQ(engine_->renders.size(), 1u) << c.what;
    const RenderParams& got = engine_->renders[0];
    EXPECT_NE(got.deviceContext, 0u) << c.what;
    // Value-initialised, so unset fields and padding are zero; the memcmp below needs the control
    // to zero its record the same way.
    RenderParams expected{};
    // The device context and destination vary with each run, so they are taken from what was sent.
    expected.deviceContext = got.deviceContext;
    expected.background = 0xFFFFFF;
    expected.foreground = c.foreground;
    expected.loadedDataKind = c.loadedDataKind;
    expected.pageNumber = 2;
    expected.drawingPageNumber = c.drawingPage ? 2 : 0;
    expected.destination = got.destination;
    // 200 x 100 units visible; the width limits: 612 / 200.
    expected.scaleX = expected.scaleY = 3.06;
    expected.sourceX = 10;
    // Origins 10.4 and 5.9 become 10 and 5: the fractions are cut, not rounded.
    expected.sourceY = 5;
    expected.flags = c.flags;
    // The field checks after the memcmp name which field differs when it fails.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << c.what;
    EXPECT_EQ(got.foreground, expected.foreground) << c.what;
    EXPECT_EQ(got.flags, expected.flags) << c.what;
    EXPECT_DOUBLE_EQ(got.scaleX, 3.06) << c.what;
    // The destination is always the whole printable area; the scale and source choose what fills
    // it.
    const RECT& destination = engine_->destinations[0];
    EXPECT_EQ(destination.left, 0);
    EXPECT_EQ(destination.top, 0);
    EXPECT_EQ(destination.right, PRINTABLE_WIDTH);
    EXPECT_EQ(destination.bottom, PRINTABLE_HEIGHT);
  }
}

TEST_F(ControlPrint, TheVisiblePartFillsThePrintableAreaInItsLimitingDirection) {
  struct Case {
    const char* what;
    int width, height;
    double zoom, originX, originY;
    uint32_t pageWidth, pageHeight;
    double rotation;
    double scale;
    int32_t sourceX, sourceY;
  };
  // Zoom 4 in 400 x 300 shows 100 x 75 units, and 612 / 100 beats 792 / 75; an origin of 5000,
  // 9000 clamps to 1000 - 200 and 800 - 150; zoom 0.1 shows more than the page, so the 1000-unit
  // width rules; zoom 1000 shows under one unit, scaled as one.
  const Case cases[] = {
      {"zoomed in: only the window's part", 400, 300, 4.0, 20, 30, 1000, 800, 0, 612.0 / 100, 20, 30},
      {"tall window: the height limits", 100, 400, 1.0, 0, 0, 1000, 800, 0, 792.0 / 400, 0, 0},
      {"an origin past the page prints the last visible units", 400, 300, 2.0, 5000, 9000, 1000, 800, 0, 612.0 / 200, 800, 650},
      {"a negative origin starts at the page's corner", 400, 300, 2.0, -50, -7, 1000, 800, 0, 612.0 / 200, 0, 0},
      {"the whole page when the window shows more", 400, 300, 0.1, 0, 0, 1000, 800, 0, 612.0 / 1000, 0, 0},
      {"under one unit: one unit is printed", 400, 300, 1000.0, 3, 4, 1000, 800, 0, 612, 3, 4},
      {"a turned page takes its turned size", 400, 300, 1.0, 0, 0, 1000, 800, 90, 792.0 / 100, 0, 0},
  };
  for (const Case& c : cases) {
    create();
    platform::headlessPrintDialog()->clear();
    engine_->pageWidth = c.pageWidth;
    engine_->pageHeight = c.pageHeight;
    viewAt(c.width, c.height, c.zoom, c.originX, c.originY);
    // Set on the control after loading; at 90 degrees the fake reports 50 x 100, so 792 / 100
    // beats 612 / 50.
    if (c.rotation != 0) core_->m_viewRotation = c.rotation;  // the fake turns pages to 50 x 100
    printToPdf();
    ASSERT_EQ(engine_->renders.size(), 1u) << c.what;
    const RenderParams& got = engine_->renders[0];
    EXPECT_DOUBLE_EQ(got.scaleX, c.scale) << c.what;
    EXPECT_DOUBLE_EQ(got.scaleY, c.scale) << c.what;
    EXPECT_EQ(got.sourceX, c.sourceX) << c.what;
    EXPECT_EQ(got.sourceY, c.sourceY) << c.what;
    if (c.rotation != 0) {
      EXPECT_EQ(got.rotation, c.rotation);
      EXPECT_EQ(got.rotatedWidth, 50u);
      EXPECT_EQ(got.rotatedHeight, 100u);
    }
    EXPECT_EQ(core_->m_originX, c.originX) << c.what << ": the view itself is not moved";
  }
}

TEST_F(ControlPrint, WhatLiesPastTheVisiblePartIsNotPrinted) {
  // A 400 x 100 window at 1:1 on a page 1000 x 800: the width limits, so
  // the view takes 612 x 153 printer pixels; the fake engine paints its
  // whole destination blue.
  engine_->pageWidth = 1000;
  engine_->pageHeight = 800;
  engine_->paintWholeDestination = true;
  viewAt(400, 100, 1.0, 0, 0);
  printToPdf();
  const std::string pdf = dir_.file("chosen.pdf");
  const auto list = quorlin::testing::pdfImageList(pdf);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].width, PRINTABLE_WIDTH);
  EXPECT_EQ(list[0].height, PRINTABLE_HEIGHT);
  EXPECT_EQ(list[0].bitsPerComponent, 1) << "two colours";
  const auto shown = quorlin::testing::pdfPageRendered(pdf, 72, dir_.path());
  // 153 rows of blue at the top, x 5 and 606 inside the 612 width; from row 158 and at 300, 700
  // the paper stays white.
  for (const auto& [x, y, colour] : {std::tuple{5, 5, 0x0000FFu}, {606, 148, 0x0000FFu}, {5, 158, 0xFFFFFFu},
                                     {606, 158, 0xFFFFFFu}, {300, 700, 0xFFFFFFu}})
    EXPECT_EQ(shown.at(x, y), colour) << x << "," << y;
}

TEST_F(ControlPrint, NothingIsPrintedWithoutADocumentAPrinterOrAStart) {
  struct Case {
    const char* what;
    bool load;
    std::function<void(platform::HeadlessPrintDialog&, HostedControl&)> arrange;
    size_t dialogRuns;
  };
  // The folder does not exist, so the PDF printer cannot start the document.
  const std::string nowhere = dir_.file("missing/out.pdf");
  const Case cases[] = {
      {"no document", false,
       [](platform::HeadlessPrintDialog& d, HostedControl& h) {
         h.put("UsePrinterDialogBox", Variant(true));
         d.answerOkOffered();
       },
       0},
      {"the dialog cancelled", true,
       [](platform::HeadlessPrintDialog& d, HostedControl& h) {
         h.put("UsePrinterDialogBox", Variant(true));
         d.answerCancel();
       },
       1},
      {"no printer at all", true, [](platform::HeadlessPrintDialog&, HostedControl&) {}, 0},
      {"the document start refused", true,
       [&](platform::HeadlessPrintDialog& d, HostedControl& h) {
         h.put("UsePrinterDialogBox", Variant(true));
         PrinterChoice choice = pdfPrinter();
         choice.output = nowhere;
         d.answerOk(choice);
       },
       1},
  };
  for (const Case& c : cases) {
    create();
    auto dialog = platform::headlessPrintDialog();
    dialog->clear();
    window_ = host_->showInWindow(300, 200);
    // In the "no document" case the window is shown but nothing is loaded.
    if (c.load) viewAt(300, 200, 1.0, 0, 0);
    const Variant pictureBefore = host_->get("Bmp");
    // Live blocks and handles counted now must match after the attempt, so anything allocated on
    // the failing path was freed.
    const SIZE_T blocks = QuorlinLiveGlobalBlocks();
    const SIZE_T handles = QuorlinLiveHandles();
    c.arrange(*dialog, *host_);
    host_->clearEvents();
    act(rPrint);
    EXPECT_EQ(dialog->requests().size(), c.dialogRuns) << c.what;
    EXPECT_TRUE(engine_->renders.empty()) << c.what;
    // A failed print still ends with one ViewComplete of status 0 and leaves the control idle.
    EXPECT_EQ(viewCompletes(), std::vector<int32_t>{0}) << c.what;
    EXPECT_EQ(core_->m_pendingAction, 0) << c.what;
    EXPECT_FALSE(core_->m_busy) << c.what;
    EXPECT_EQ(QuorlinLiveGlobalBlocks(), blocks) << c.what << ": the dialog's blocks are freed";
    EXPECT_EQ(QuorlinLiveHandles(), handles) << c.what << ": the printer's context is deleted";
    // Every failure leaves the folder empty: no PDF, not even a partial one.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << c.what;
    EXPECT_EQ(host_->get("Bmp").pdispVal, pictureBefore.pdispVal) << c.what << ": the kept picture stays";
  }
}

TEST(QuickViewName, OnlyTheLastDotOfTheFileNameCounts) {
  const std::string longName(256, 'x');
  // Only a dot in the last path part replaces an extension; without one ".XQV" is appended. An
  // empty result means no name: a document already named .XQV, a 257-character path, or no
  // document.
  const std::pair<std::string, std::string> cases[] = {
      {"/DRAW/PART.TG4", "/DRAW/PART.XQV"},
      {"/DRAW/PART.OLD.TG4", "/DRAW/PART.OLD.XQV"},
      {"/DRAW.V2/PART", "/DRAW.V2/PART.XQV"},
      {"PART", "PART.XQV"},
      {"/DRAW/PART.XQV", ""},  // the document itself
      {"/" + longName, ""},    // past a path buffer
      {"", ""},
  };
  for (const auto& [document, name] : cases) EXPECT_EQ(QuickViewName(document), name) << document;
}

TEST_F(ControlPrint, TheQuickViewRecordFollowsItsType) {
  struct Case {
    const char* what;
    int16_t type;
    uint32_t pageWidth;
    std::function<void(HostedControl&)> arrange;
    double scale;
    int32_t sourceX, sourceY;
    uint32_t flags;
  };
  const auto none = [](HostedControl&) {};
  // The quick view is 120 x 160. Whole on 2000 x 1000: 120 / 2000 = 0.06 beats 160 / 1000.
  // Display: a 400 x 300 window at 0.5 shows 800 units across, 120 / 800, from origin 33.7, 44.2
  // cut to 33, 44; on a 600-unit page the width shown is 600. Unlike the print, RasterScale and
  // ViewFlag 0x02 set render flags here.
  const Case cases[] = {
      {"Whole: the width limits", QV_TYPE_WHOLE, 2000, none, 0.06, 0, 0, 0},
      {"Display: the window's width in units", QV_TYPE_DISPLAY, 2000, none, 120.0 / 800, 33, 44, 0},
      {"Display on a narrower page", QV_TYPE_DISPLAY, 600, none, 120.0 / 600, 33, 44, 0},
      {"another type makes Whole", 7, 2000, none, 0.06, 0, 0, 0},
      {"Preserve Black", QV_TYPE_WHOLE, 2000, [](HostedControl& h) { h.put("RasterScale", Variant(int16_t{1})); },
       0.06, 0, 0, RENDER_PRESERVE_BLACK},
      {"Scale to Gray and ViewFlag 0x02", QV_TYPE_WHOLE, 2000,
       [](HostedControl& h) {
         h.put("RasterScale", Variant(int16_t{2}));
         h.put("ViewFlag", Variant(int16_t{0x0E}));
       },
       0.06, 0, 0, RENDER_SCALE_TO_GRAY | RENDER_KEEP_VECTOR_COLORS},
      {"KeepVectorColors", QV_TYPE_WHOLE, 2000, [](HostedControl& h) { h.put("KeepVectorColors", Variant(true)); },
       0.06, 0, 0, RENDER_KEEP_VECTOR_COLORS},
  };
  for (const Case& c : cases) {
    create();
    engine_->pageWidth = c.pageWidth;
    engine_->pageHeight = 1000;
    viewAt(400, 300, 0.5, 33.7, 44.2);
    host_->put("QuickViewType", Variant(c.type));
    // QVMono must reach the engine as a nonzero mono value.
    host_->put("QVMono", Variant(true));
    c.arrange(*host_);
    act(rMakeQV);
    ASSERT_EQ(engine_->quickViews.size(), 1u) << c.what;
    const auto& made = engine_->quickViews[0];
    EXPECT_EQ(made.width, 120);
    EXPECT_EQ(made.height, 160);
    EXPECT_NE(made.mono, 0);
    EXPECT_EQ(made.path, "/docs/page.XQV");
    // The record has no device context, so that field is expected to stay zero with the rest.
    RenderParams expected{};
    expected.background = 0xFFFFFF;
    expected.destination = made.params.destination;
    expected.scaleX = expected.scaleY = c.scale;
    expected.sourceX = c.sourceX;
    expected.sourceY = c.sourceY;
    expected.flags = c.flags;
    EXPECT_EQ(std::memcmp(&made.params, &expected, sizeof expected), 0) << c.what;
    EXPECT_DOUBLE_EQ(made.params.scaleX, c.scale) << c.what;
    EXPECT_EQ(made.params.flags, c.flags) << c.what;
    EXPECT_EQ(made.destination.right, 120);
    EXPECT_EQ(made.destination.bottom, 160);
    // Making a quick view renders into its own bitmap, never into the view.
    EXPECT_TRUE(engine_->renders.empty()) << c.what << ": the view is not drawn again";
    EXPECT_EQ(viewCompletes(), std::vector<int32_t>{0}) << c.what;
  }
}

TEST_F(ControlPrint, AQuickViewOfADrawingOrATurnedPage) {
  engine_->kind = KIND_DRAWING;
  engine_->pageWidth = 2000;
  engine_->pageHeight = 1000;
  viewAt(400, 300, 0.5, 0, 0);
  host_->put("PageNumber", Variant(int32_t{1}));
  // At 90 degrees the fake reports the page as 50 x 100, so the scale is min(120 / 50, 160 / 100)
  // = 1.6.
  host_->put("ViewRotation", Variant(90.0));
  UpdateWindow(window_);
  act(rMakeQV);
  ASSERT_EQ(engine_->quickViews.size(), 1u);
  const RenderParams& got = engine_->quickViews[0].params;
  // A drawing's foreground is 0xFF000000 here, as in a colour print.
  EXPECT_EQ(got.foreground, 0xFF000000u);
  EXPECT_EQ(got.pageNumber, 1);
  EXPECT_EQ(got.drawingPageNumber, 1);
  EXPECT_EQ(got.rotation, 90.0);
  EXPECT_EQ(got.rotatedWidth, 50u);
  EXPECT_EQ(got.rotatedHeight, 100u);
  EXPECT_DOUBLE_EQ(got.scaleX, std::min(120.0 / 50, 160.0 / 100)) << "the turned page's size";
}

}  // namespace
}  // namespace quorlin::control::testing
