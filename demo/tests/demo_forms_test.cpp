// The demo's handlers under real Qt events on Qt's offscreen platform, with
// the real control, engine and plug-ins, and the container's creation of
// the control through the registry.
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <set>

#include "demo_fixture.h"
#include "logo.h"
#include "ole_control.h"
#include "qt_test_application.h"
#include "quorlin/testing/private_hive.h"

namespace quorlin::demo::testing {
namespace {

// The busy text the form shows while a file loads, trailing comma included; settled() and the
// checks match it exactly.
const QString LOADING = QStringLiteral("Loading drawing, [ESC] aborts!,");

// Each test gets fresh forms over one folder made once for the whole suite.
class DemoTest : public ::testing::Test, public DemoFixture {
 protected:
  // folder is a static raw pointer so it outlives every test and is deleted once in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    folder = new quorlin::testing::TempDir;
    makeFolder(*folder);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  // A test stops before its body when the container failed, printing the container's reason.
  void SetUp() override {
    ASSERT_TRUE(openForms(folder->path()));
    ASSERT_TRUE(form->Quorlin1->hasControl()) << form->Quorlin1->errorString().toStdString();
  }
  void TearDown() override {
    closeForms();
    // Every test must leave no wait cursor behind once the forms are gone.
    EXPECT_EQ(screenCursor(), Qt::ArrowCursor);
  }
  static std::string file(const char* name) { return folder->file(name); }

  static quorlin::testing::TempDir* folder;
};

quorlin::testing::TempDir* DemoTest::folder = nullptr;

// Checks what the form loads from its stored properties, the mode combo and the status table: only
// -1 and 0 have texts, and the out-of-range -21 and 21 read empty like unset entries.
TEST_F(DemoTest, TheFormCreatesTheControlFromItsPersistedFormAndReplacesTwoProperties) {
  auto& control = *form->Quorlin1;
  // " " replaced the stored "c:\test": the control answers with its default folder.
  const QString modules = QFileInfo(QString::fromStdString(controlModuleBesideProgram())).absolutePath();
  // canonicalPath on both sides, so a trailing slash or a symlink in either path does not matter.
  EXPECT_EQ(QDir(control.FilterPath()).canonicalPath(), QDir(modules).canonicalPath());
  EXPECT_EQ(control.ViewFlag(), 32);
  EXPECT_EQ(control.ForeColor(), 0x80000008u);
  EXPECT_EQ(control.BackColor(), 0x80000005u);
  EXPECT_EQ(control.BorderStyle(), 0);
  EXPECT_TRUE(control.InternetEnable());
  EXPECT_TRUE(control.FillPolygons());
  EXPECT_FALSE(control.Monochrome());
  EXPECT_EQ(control.FileName(), QString());
  EXPECT_EQ(control.Action(), QUORLINLib::rNone);
  EXPECT_EQ(status(), QStringLiteral("OK"));
  EXPECT_EQ(form->ComboBox1->count(), 3);
  EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("None"));
  const StatusTexts& texts = form->statusTexts();
  EXPECT_EQ(texts.text(-1), QStringLiteral("Filters Not Found!"));
  EXPECT_EQ(texts.text(0), QStringLiteral("OK"));
  for (int status : {-20, -2, 1, 2, 20, 21, -21}) EXPECT_EQ(texts.text(status), QString()) << status;
}

// With no selection the handler answers on the status line alone: FileName stays empty, no action
// is set and the cursor stays an arrow.
TEST_F(DemoTest, ViewWithNoFileSelectedSaysSoAndLeavesTheControlAlone) {
  form->FileListBox1->clearSelection();
  form->Button1->click();
  EXPECT_EQ(status(), QStringLiteral("Select a file first!"));
  EXPECT_EQ(form->Quorlin1->FileName(), QString());
  EXPECT_EQ(action(), QUORLINLib::rNone);
  EXPECT_EQ(screenCursor(), Qt::ArrowCursor);
}

// View and a double click on the file behave alike.
TEST_F(DemoTest, ViewAndDoubleClickLoadTheSelectedFile) {
  // Both ways run in one test: a.tg4 by View, then b.tg4 by double click, so the second load
  // follows a finished first one.
  for (const bool doubleClick : {false, true}) {
    SCOPED_TRACE(doubleClick ? "double click" : "View");
    const QString name = doubleClick ? QStringLiteral("b.tg4") : QStringLiteral("a.tg4");
    select(name);
    if (doubleClick) {
      QListWidget* files = form->FileListBox1;
      // The clicks are aimed at the centre of the selected item's rectangle, in viewport
      // coordinates.
      const QRect item = files->visualItemRect(files->currentItem());
      QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
      QTest::mouseDClick(files->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    } else {
      form->Button1->click();
    }
    // Checked before any wait, while the load still runs: busy text, wait cursor and FileName
    // already set to the file's absolute path.
    EXPECT_EQ(status(), LOADING);
    EXPECT_EQ(screenCursor(), Qt::WaitCursor);
    EXPECT_EQ(form->Quorlin1->FileName(), QDir(QString::fromStdString(folder->path())).absoluteFilePath(name));
    ASSERT_TRUE(settled(LOADING));
    EXPECT_EQ(status(), QStringLiteral("OK"));
    EXPECT_EQ(action(), QUORLINLib::rNone);
    EXPECT_EQ(screenCursor(), Qt::ArrowCursor);
    // 3000 is the width both a.tg4 and b.tg4 were written with.
    EXPECT_EQ(viewState().pageWidth, 3000u) << "the drawing is loaded";
  }
}

// One command button: its object name, the busy text it shows and the action it sets.
struct CommandCase {
  const char* button;
  const char* busyText;
  int16_t action;
};

// gtest prints the button name for this parameter instead of its raw bytes.
void PrintTo(const CommandCase& tested, std::ostream* out) { *out << tested.button; }

class CommandButtonTest : public DemoTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandButtonTest, ShowsItsBusyTextSetsItsActionAndEndsOk) {
  view(QStringLiteral("a.tg4"));
  const double zoomBefore = viewState().zoom;
  // Buttons are looked up by object name, so a missing name fails the assertion instead of
  // crashing on null.
  auto* button = form->findChild<QPushButton*>(QString::fromLatin1(GetParam().button));
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(status(), QString::fromLatin1(GetParam().busyText));
  EXPECT_EQ(action(), GetParam().action);
  EXPECT_EQ(screenCursor(), Qt::WaitCursor);
  if (GetParam().action == QUORLINLib::rPrint) return;  // the printer is another suite's
  ASSERT_TRUE(settled(QString::fromLatin1(GetParam().busyText)));
  EXPECT_EQ(status(), QStringLiteral("OK"));
  EXPECT_EQ(action(), QUORLINLib::rNone);
  const double zoom = viewState().zoom;
  // Zoom Plus and Minus must move the zoom their way and Button5 must reach exactly 1.0; Zoom All
  // and Redraw only have to end OK.
  if (GetParam().action == QUORLINLib::rZoomUp) {
    EXPECT_GT(zoom, zoomBefore);
  } else if (GetParam().action == QUORLINLib::rZoomDown) {
    EXPECT_LT(zoom, zoomBefore);
  } else if (GetParam().action == QUORLINLib::rZoom11) {
    EXPECT_DOUBLE_EQ(zoom, 1.0);
  }
}

// The name generator makes each instance's name end in its button, such as Button4.
INSTANTIATE_TEST_SUITE_P(
    Demo, CommandButtonTest,
    ::testing::Values(CommandCase{"Button4", "Performing Zoom All, [ESC] aborts!", QUORLINLib::rZoomAll},
                      CommandCase{"Button5", "Performing Zoom Extent, [ESC] aborts!", QUORLINLib::rZoom11},
                      CommandCase{"Button6", "Performing Zoom Plus, [ESC] aborts!", QUORLINLib::rZoomUp},
                      CommandCase{"Button7", "Performing Zoom Minus, [ESC] aborts!", QUORLINLib::rZoomDown},
                      CommandCase{"Button9", "Performing Redraw, [ESC] aborts!", QUORLINLib::rZoomWidth},
                      CommandCase{"Button10", "Printing, [ESC] aborts!", QUORLINLib::rPrint}),
    [](const ::testing::TestParamInfo<CommandCase>& tested) { return std::string(tested.param.button); });

// In None mode a press and release change neither the cursor, the action nor the zoom.
TEST_F(DemoTest, WithNoneAClickWritesActionZeroAndKeepsTheCursor) {
  view(QStringLiteral("a.tg4"));
  const ViewerViewState before = viewState();
  QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  EXPECT_EQ(screenCursor(), Qt::ArrowCursor);
  EXPECT_EQ(action(), QUORLINLib::rNone);
  QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 100));
  EXPECT_EQ(screenCursor(), Qt::ArrowCursor);
  // Called for its event processing, so any late repaint has run before the status is read.
  surface();
  EXPECT_EQ(status(), QStringLiteral("OK"));
  EXPECT_EQ(viewState().zoom, before.zoom);
}

// The pixels of the rectangle's top edge that a dashed band changed.
int changedOnEdge(const QImage& before, const QImage& during, QPoint from, QPoint to) {
  int changed = 0;
  for (int x = from.x(); x <= to.x(); ++x) changed += before.pixel(x, from.y()) != during.pixel(x, from.y());
  return changed;
}

TEST_F(DemoTest, ZoomWindowShowsTheDashedBandOnADragAndZoomsOnRelease) {
  view(QStringLiteral("a.tg4"));
  form->ComboBox1->setCurrentText(QStringLiteral("Zoom Window"));
  const double zoomBefore = viewState().zoom;
  const QImage before = surface();
  const QPoint from(40, 30), to(160, 110);
  QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_EQ(screenCursor(), Qt::CrossCursor);
  EXPECT_EQ(action(), QUORLINLib::rZoomWindow);
  QTest::mouseMove(client(), QPoint(100, 70));
  QTest::mouseMove(client(), to);
  const int changed = changedOnEdge(before, surface(), from, to);
  // From x 40 to 160 the edge is 121 pixels; more than 121 / 4 = 30 changed means a band is drawn,
  // fewer than 121 means it has gaps.
  const int edge = to.x() - from.x() + 1;
  EXPECT_GT(changed, edge / 4) << "the band is drawn";
  EXPECT_LT(changed, edge) << "with gaps: dashed";
  QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_EQ(status(), QStringLiteral("Performing Zoom Window, [ESC] aborts!"));
  EXPECT_EQ(screenCursor(), Qt::WaitCursor);
  ASSERT_TRUE(settled(QStringLiteral("Performing Zoom Window, [ESC] aborts!")));
  EXPECT_EQ(status(), QStringLiteral("OK"));
  // A 120 by 80 window zoomed up to fill the view must more than double the zoom.
  EXPECT_GT(viewState().zoom, zoomBefore * 2);
  EXPECT_EQ(action(), QUORLINLib::rNone);
}

TEST_F(DemoTest, PanMovesTheViewWithTheDrag) {
  view(QStringLiteral("a.tg4"));
  form->Button6->click();  // zoomed in, so that there is room to pan
  ASSERT_TRUE(settled(QStringLiteral("Performing Zoom Plus, [ESC] aborts!")));
  form->ComboBox1->setCurrentText(QStringLiteral("Pan"));
  const ViewerViewState before = viewState();
  QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
  EXPECT_EQ(action(), QUORLINLib::rPan);
  QTest::mouseMove(client(), QPoint(100, 80));
  QTest::mouseMove(client(), QPoint(60, 60));
  QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
  EXPECT_EQ(status(), QStringLiteral("Performing Pan, [ESC] aborts!"));
  ASSERT_TRUE(settled(QStringLiteral("Performing Pan, [ESC] aborts!")));
  EXPECT_EQ(status(), QStringLiteral("OK"));
  const ViewerViewState after = viewState();
  // A move of either origin coordinate counts as a pan.
  EXPECT_TRUE(after.originX != before.originX || after.originY != before.originY);
}

// Zoom Up is still running when the press comes, so the Pan mode must not replace the action or
// drop the wait cursor.
TEST_F(DemoTest, APressWhileAnActionRunsIsIgnored) {
  view(QStringLiteral("a.tg4"));
  form->ComboBox1->setCurrentText(QStringLiteral("Pan"));
  form->Button6->click();  // Zoom Up: under way until the next paint ends
  QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_EQ(action(), QUORLINLib::rZoomUp) << "the mode did not replace the running action";
  EXPECT_EQ(screenCursor(), Qt::WaitCursor);
  QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  // Waits for OK rather than for a busy text to change, since the text here is Zoom Plus's and not
  // Pan's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("OK"); }, WAIT_MS));
  EXPECT_EQ(action(), QUORLINLib::rNone);
}

TEST_F(DemoTest, ARightClickWithAModeArmsItForTheNextDrag) {
  view(QStringLiteral("a.tg4"));
  form->ComboBox1->setCurrentText(QStringLiteral("Zoom Window"));
  // The control's context menu opens on the release: close it as a person would.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  // The timer runs only during the click; each 20 ms tick closes whatever popup is active.
  closer.start(20);
  QTest::mouseClick(client(), Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
  closer.stop();
  // The right click left rZoomWindow set, so the following left drag zooms with no new choice in
  // the combo.
  EXPECT_EQ(action(), QUORLINLib::rZoomWindow);
  const double zoomBefore = viewState().zoom;
  QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  QTest::mouseMove(client(), QPoint(90, 70));
  QTest::mouseMove(client(), QPoint(130, 100));
  QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, QPoint(130, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("OK"); }, WAIT_MS));
  EXPECT_GT(viewState().zoom, zoomBefore * 2);
  EXPECT_EQ(action(), QUORLINLib::rNone);
}

// Wraps the form's own Progress and ViewComplete handlers, still calling them, so the test sees
// what the form does and records each status.
TEST_F(DemoTest, EscDuringALongLoadAbortsItAndTheStatusLineTakesTheAbortedStatusText) {
  std::vector<int> statuses;
  bool escSent = false;
  auto formProgress = form->Quorlin1->OnProgress;
  form->Quorlin1->OnProgress = [&](int16_t percent) {
    formProgress(percent);
    // Esc is posted once, at the first Progress; it is delivered when the container processes
    // events during that Progress event.
    if (escSent) return;
    escSent = true;  // a person presses Esc while the file loads
    QCoreApplication::postEvent(keyTarget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  };
  auto formViewComplete = form->Quorlin1->OnViewComplete;
  form->Quorlin1->OnViewComplete = [&](int16_t status) {
    statuses.push_back(status);
    formViewComplete(status);
  };
  select(QStringLiteral("b.tg4"));
  form->Button1->click();
  ASSERT_TRUE(settled(LOADING));
  EXPECT_TRUE(escSent);
  ASSERT_FALSE(statuses.empty());
  // A non-zero first status means the abort ended the load; that status has no text in the table,
  // so the status line goes empty.
  EXPECT_NE(statuses.front(), 0) << "the load was stopped";
  EXPECT_EQ(status(), QString()) << "the aborted status has no text";
  EXPECT_EQ(action(), QUORLINLib::rNone);
  EXPECT_EQ(form->ProgressBar1->value(), 0);
}

TEST_F(DemoTest, ProgressMovesTheBarAndViewCompleteDropsItToZero) {
  std::vector<int> positions;
  // Every bar value is recorded through the signal, so a rise and the drop back to zero are seen
  // even after the load settles.
  QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&](int value) { positions.push_back(value); });
  view(QStringLiteral("a.tg4"));
  ASSERT_FALSE(positions.empty());
  EXPECT_GT(*std::max_element(positions.begin(), positions.end()), 0);
  EXPECT_EQ(positions.back(), 0);
  EXPECT_EQ(form->ProgressBar1->value(), 0);
}

// Exit is clicked from inside exec(); exec returning 0 means the form quit the loop, while the
// timer's exit(1) marks a form that never did.
TEST_F(DemoTest, ExitEndsTheProgram) {
  QTimer::singleShot(0, form->Button3, &QPushButton::click);
  QTimer::singleShot(WAIT_MS, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
}

// The modal about form blocks click() until it closes, so the checks and the OK click run from a
// zero-delay timer inside its loop.
TEST_F(DemoTest, AboutShowsTheAboutFormModallyAndOkHidesIt) {
  bool shown = false;
  QTimer::singleShot(0, [&] {
    shown = about->isVisible() && QApplication::activeModalWidget() == about.get();
    about->Button1->click();
  });
  form->Button2->click();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(about->size(), QSize(260, 260));
  EXPECT_EQ(about->windowTitle(), QStringLiteral("Corvalen ActiveX DEMO"));
  EXPECT_TRUE(about->Labels[0]->font().bold());
}

// Sampling every other pixel in each direction, more than 40 distinct palette indices must be in
// use.
TEST(DemoLogo, IsOfOurOwnMakingIn256Colours) {
  const QImage logo = makeLogo();
  EXPECT_EQ(logo.size(), QSize(744, 158));
  EXPECT_EQ(logo.format(), QImage::Format_Indexed8);
  EXPECT_EQ(logo.colorCount(), 256);
  std::set<int> used;
  for (int y = 0; y < logo.height(); y += 2)
    for (int x = 0; x < logo.width(); x += 2) used.insert(logo.pixelIndex(x, y));
  EXPECT_GT(used.size(), 40u) << "a picture, not a flat field";
}

// The folder pane shows the root, the file pane its two drawings but not the subfolder, and the
// drive combo lists each mount point and shows the one holding root.
TEST_F(DemoTest, TheFilePanesFollowTheDriveAndTheFolder) {
  const QString root = QString::fromStdString(folder->path());
  EXPECT_EQ(form->DirectoryListBox1->directory(), QDir::cleanPath(root));
  EXPECT_EQ(form->FileListBox1->count(), 2);
  const QStringList mounts = mountPoints();
  EXPECT_TRUE(mounts.contains(QStringLiteral("/")));
  EXPECT_EQ(form->DriveComboBox1->count(), mounts.size());
  EXPECT_EQ(form->DriveComboBox1->drive(), mountPointOf(root, mounts));

  const auto sub = form->DirectoryListBox1->findItems(QStringLiteral("sub"), Qt::MatchEndsWith);
  ASSERT_EQ(sub.size(), 1);
  // itemActivated is emitted directly, the signal a double click or Enter on the entry raises.
  emit form->DirectoryListBox1->itemActivated(sub.first());
  EXPECT_EQ(form->FileListBox1->directory(), root + QStringLiteral("/sub"));
  ASSERT_EQ(form->FileListBox1->count(), 1);
  EXPECT_EQ(form->FileListBox1->item(0)->text(), QStringLiteral("inner.tg4"));

  const int rootDrive = form->DriveComboBox1->findText(QStringLiteral("/"));
  const QString shown = form->DriveComboBox1->drive();
  // Picks a drive other than the shown one: / when another is shown, else index 1 when there are
  // two or more; with only / mounted the rest is skipped.
  const int other = shown == QStringLiteral("/") ? (form->DriveComboBox1->count() > 1 ? 1 : -1) : rootDrive;
  if (other < 0) return;
  form->DriveComboBox1->setCurrentIndex(other);
  EXPECT_EQ(form->DirectoryListBox1->directory(), QDir::cleanPath(form->DriveComboBox1->drive()));
  EXPECT_EQ(form->FileListBox1->directory(), form->DirectoryListBox1->directory());
}

// The longest prefix wins only at a path boundary: /work/sharedness is not under /work/shared, so
// it falls to /work.
TEST(DemoFilePanes, AFolderBelongsToTheLongestMountPointThatHoldsIt) {
  const QStringList mounts{QStringLiteral("/"), QStringLiteral("/work"), QStringLiteral("/work/shared")};
  EXPECT_EQ(mountPointOf(QStringLiteral("/work/shared/g4"), mounts), QStringLiteral("/work/shared"));
  EXPECT_EQ(mountPointOf(QStringLiteral("/work/sharedness"), mounts), QStringLiteral("/work"));
  EXPECT_EQ(mountPointOf(QStringLiteral("/work"), mounts), QStringLiteral("/work"));
  EXPECT_EQ(mountPointOf(QStringLiteral("/tmp"), mounts), QStringLiteral("/"));
}

// Walks the focus chain from each expected widget, skipping widgets not in the list; reaching the
// first entry again stops the walk, so a missing widget shows as a mismatch instead of an endless
// loop.
TEST_F(DemoTest, TabOrderFollowsTheTableWithinEachGroup) {
  const QWidget* expected[] = {form->FileListBox1, form->DirectoryListBox1, form->DriveComboBox1, form->Button4,
                               form->Button5,      form->Button6,           form->Button7,        form->Button9,
                               form->Button10,     form->ComboBox1,         form->Button1,        form->Button2,
                               form->Button3};
  const QWidget* at = expected[0];
  for (size_t i = 1; i < std::size(expected); ++i) {
    const QWidget* next = at->nextInFocusChain();
    while (next != expected[i] && next != expected[0] && std::find(std::begin(expected), std::end(expected), next) == std::end(expected))
      next = next->nextInFocusChain();
    EXPECT_EQ(next, expected[i]) << "after " << at->objectName().toStdString();
    at = expected[i];
  }
}

// The container registers the control module beside the program when the
// ProgID is missing from the registry, or names a module that does not load.
TEST(DemoContainer, RegistersTheControlWhenItsProgIdIsMissingOrStale) {
  // The first form must register the control itself; hive.text() then holds the ProgID and the
  // module path.
  quorlin::testing::PrivateHive hive;
  quorlin::testing::TempDir empty;
  {
    TForm1 form(QString::fromStdString(empty.path()));
    ASSERT_TRUE(form.Quorlin1->hasControl()) << form.Quorlin1->errorString().toStdString();
  }
  std::string text = hive.text();
  EXPECT_NE(text.find("QUORLIN.QuorlinCtrl.1"), std::string::npos);
  const std::string module = controlModuleBesideProgram();
  const size_t at = text.find(module);
  ASSERT_NE(at, std::string::npos);
  // The registered module path now names a folder that does not exist, so creation fails and the
  // container must register again.
  text.replace(at, module.size(), "/nowhere/libquorlin.so");
  hive.write(text);
  {
    TForm1 form(QString::fromStdString(empty.path()));
    EXPECT_TRUE(form.Quorlin1->hasControl()) << form.Quorlin1->errorString().toStdString();
  }
  // Registering again overwrote the stale path.
  EXPECT_EQ(hive.text().find("/nowhere/"), std::string::npos);
}

}  // namespace
}  // namespace quorlin::demo::testing
