// The demo on a real X server (run under xvfb-run): every component of both
// forms sits where the forms put it, read from the widget tree; the form is
// centred on the screen; and the screen shows the control's picture of a
// loaded drawing, which is kept as the screenshot that the README shows
// (build/docs/quorlin_demo.png).
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <span>

#include "demo_fixture.h"
#include "qt_test_application.h"

namespace quorlin::demo::testing {
namespace {

// One expected component: its object name, the object name of the widget it must sit directly in,
// and its geometry in that parent's coordinates, compared exactly.
struct Placement {
  const char* name;
  const char* parent;
  QRect geometry;
};

// left, top, width, height relative to the parent.
const Placement MAIN_FORM[] = {
    {"GroupBox1", "Form1", {7, 0, 163, 289}},
    {"FileListBox1", "GroupBox1", {13, 16, 137, 137}},
    {"DirectoryListBox1", "GroupBox1", {13, 160, 137, 89}},
    {"DriveComboBox1", "GroupBox1", {13, 261, 137, 19}},
    {"GroupBox2", "Form1", {7, 290, 530, 113}},
    {"Label3", "GroupBox2", {283, 24, 38, 13}},
    {"Button4", "GroupBox2", {13, 19, 82, 25}},
    {"Button5", "GroupBox2", {13, 47, 82, 25}},
    {"Button6", "GroupBox2", {13, 74, 82, 25}},
    {"Button7", "GroupBox2", {105, 75, 82, 25}},
    {"Button9", "GroupBox2", {105, 47, 82, 25}},
    {"Button10", "GroupBox2", {106, 18, 82, 25}},
    {"ComboBox1", "GroupBox2", {328, 20, 91, 21}},
    {"Button1", "GroupBox2", {433, 19, 82, 25}},
    {"Button2", "GroupBox2", {433, 47, 82, 25}},
    {"Button3", "GroupBox2", {433, 74, 82, 25}},
    {"GroupBox3", "Form1", {176, 220, 361, 69}},
    {"Label1", "GroupBox3", {10, 20, 49, 13}},
    {"Label2", "GroupBox3", {10, 42, 42, 13}},
    {"ProgressBar1", "GroupBox3", {64, 19, 273, 14}},
    {"Edit1", "GroupBox3", {64, 41, 274, 16}},
    {"GroupBox4", "Form1", {176, 0, 361, 217}},
    {"Quorlin1", "GroupBox4", {16, 24, 321, 177}},
};

// The about form's fixed components; its text lines are checked in the test by bounds, not by
// fixed places.
const Placement ABOUT_FORM[] = {
    {"GroupBox1", "Form2", {7, 0, 247, 222}},
    {"Image1", "GroupBox1", {13, 36, 222, 53}},
    {"Button1", "Form2", {91, 228, 85, 26}},
};

// findChild searches the whole tree, so the parent check is what pins each component's nesting. A
// failed ASSERT returns from this helper only, leaving the remaining entries unchecked.
void expectPlaced(const QWidget& form, std::span<const Placement> table) {
  for (const Placement& placed : table) {
    const auto* component = form.findChild<QWidget*>(QString::fromLatin1(placed.name));
    ASSERT_NE(component, nullptr) << placed.name;
    EXPECT_EQ(component->parentWidget()->objectName(), QString::fromLatin1(placed.parent)) << placed.name;
    EXPECT_EQ(component->geometry(), placed.geometry) << placed.name;
    EXPECT_TRUE(component->isVisible()) << placed.name;
  }
}

// Integer halves: a 542 by 409 form on a 1280 by 1024 screen at the origin gives (640 - 271, 512 -
// 204) = (369, 308).
QPoint centredOn(const QScreen& screen, QSize form) {
  const QRect area = screen.geometry();
  return QPoint(area.x() + area.width() / 2 - form.width() / 2, area.y() + area.height() / 2 - form.height() / 2);
}

class DemoScreenTest : public ::testing::Test, public DemoFixture {
 protected:
  // TearDown runs after every test, even one ended by a failed ASSERT, so forms opened by
  // openForms are always closed before the next test.
  void TearDown() override { closeForms(); }
  // Each test gets its own temporary folder, which the forms are opened on.
  quorlin::testing::TempDir folder;
};

TEST_F(DemoScreenTest, EveryComponentSitsWhereTheFormsPutIt) {
  ASSERT_TRUE(openForms(folder.path()));
  EXPECT_EQ(form->size(), QSize(542, 409));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Corvalen ActiveX DEMO"));
  // The expected position is taken from the form's own screen, so it follows whatever screen
  // geometry xvfb provides.
  EXPECT_EQ(form->pos(), centredOn(*form->screen(), form->size()));
  const QFontInfo font(form->font());
  EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans")) << "the dialog font through fontconfig";
  EXPECT_EQ(font.pixelSize(), 10);
  expectPlaced(*form, MAIN_FORM);
  for (auto [name, title] : {std::pair{"GroupBox1", "Files"}, {"GroupBox2", "Commands"}, {"GroupBox3", "Info"},
                             {"GroupBox4", "Image"}})
    EXPECT_EQ(form->findChild<QGroupBox*>(QString::fromLatin1(name))->title(), QString::fromLatin1(title));

  // Waiting until the window is exposed makes its size and position those of a mapped window.
  about->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));
  EXPECT_EQ(about->size(), QSize(260, 260));
  EXPECT_EQ(about->pos(), centredOn(*about->screen(), about->size()));
  expectPlaced(*about, ABOUT_FORM);
  // Each of the seven lines must sit in GroupBox1, start at or below the logo's bottom row, and
  // end within the box's height.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(about->Labels[i]->parentWidget(), about->GroupBox1);
    EXPECT_GE(about->Labels[i]->y(), about->Image1->geometry().bottom()) << "the lines sit under the logo";
    EXPECT_LE(about->Labels[i]->geometry().bottom(), about->GroupBox1->height());
  }
  // The screenshot goes to the docs folder under QUORLIN_BUILD_DIR, which mkpath creates when it
  // is absent.
  const QString docs = QString::fromLocal8Bit(std::getenv("QUORLIN_BUILD_DIR")) + QStringLiteral("/docs");
  QDir().mkpath(docs);
  // grab renders the widget itself rather than reading the screen.
  EXPECT_TRUE(about->grab().save(docs + QStringLiteral("/quorlin_demo_about.png")));
  about->hide();
}

TEST_F(DemoScreenTest, TheScreenShowsTheLoadedDrawing) {
  // The drawings are written before the forms open on the folder, so the file list holds all
  // three.
  writeDrawing(folder.file("site-plan.tg4"), 4200, 2900, 7);
  writeDrawing(folder.file("pump-housing.tg4"), 3000, 2200, 11);
  writeDrawing(folder.file("valve.tg4"), 2400, 1800, 5);
  ASSERT_TRUE(openForms(folder.path()));
  view(QStringLiteral("site-plan.tg4"));
  form->Button6->click();  // Zoom Up: the strokes show
  ASSERT_TRUE(settled(QStringLiteral("Performing Zoom Plus, [ESC] aborts!")));
  form->FileListBox1->setFocus();
  // The control's own picture is taken first; the 200 ms wait lets the window system draw the form
  // before the screen is read.
  const QImage shown = surface();
  QTest::qWait(200);
  // Reading the root window at the form's place captures what the screen really shows, not what
  // the widget would paint.
  const QImage screen = form->screen()->grabWindow(0, form->x(), form->y(), form->width(), form->height()).toImage();
  ASSERT_EQ(screen.size(), form->size());

  // The control's picture is on the screen where the control is.
  QWidget* area = client();
  // The client area's origin in form coordinates is where the control's picture must start within
  // the grab.
  const QPoint at = area->mapTo(form.get(), QPoint(0, 0));
  size_t differing = 0, dark = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      // Only the colour bits are compared; the alpha byte is masked off, so differing alpha alone
      // never counts.
      differing += (screen.pixel(at.x() + x, at.y() + y) & 0xFFFFFF) != (shown.pixel(x, y) & 0xFFFFFF);
      // A pixel counts as dark when its grey value is below 128.
      dark += qGray(shown.pixel(x, y)) < 128;
    }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(dark, 200u) << "a drawing, not an empty page";

  const QString docs = QString::fromLocal8Bit(std::getenv("QUORLIN_BUILD_DIR")) + QStringLiteral("/docs");
  QDir().mkpath(docs);
  // This grab is the one kept as docs/quorlin_demo.png.
  EXPECT_TRUE(screen.save(docs + QStringLiteral("/quorlin_demo.png")));
}

}  // namespace
}  // namespace quorlin::demo::testing
