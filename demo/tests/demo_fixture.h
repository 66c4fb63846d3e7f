// The demo's forms over a folder of generated drawings, with the real
// control, engine and plug-ins: what the tests of the forms share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "about_form.h"
#include "file_panes.h"
#include "main_form.h"
#include "quorlin/control/viewer.h"
#include "quorlin/g4fixture/tiled_g4.h"
#include "quorlin/qt/control_window.h"
#include "quorlin/testing/temp_dir.h"

namespace quorlin::demo::testing {

// Upper bound in milliseconds for each wait on the status line; a load or command that takes
// longer fails the test.
constexpr int WAIT_MS = 20000;

// Writes a generated drawing of width by height pixels to path, encoded through edmicsFile with an
// empty second argument to edmicsEntries.
inline void writeDrawing(const std::string& path, int32_t width, int32_t height, uint32_t seed) {
  const g4fixture::Bilevel picture = g4fixture::makeDrawing(width, height, seed, 400);
  quorlin::testing::writeFileBytes(path, g4fixture::edmicsFile(width, height, g4fixture::edmicsEntries(picture, {})));
}

// The override cursor is what the tests take the screen to show; with none set, the arrow is
// assumed.
inline Qt::CursorShape screenCursor() {
  return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
}

class DemoFixture {
 public:
  // A folder with two drawings and a subfolder.
  static void makeFolder(quorlin::testing::TempDir& folder) {
    writeDrawing(folder.file("a.tg4"), 3000, 2200, 1);
    writeDrawing(folder.file("b.tg4"), 3000, 2200, 2);
    std::filesystem::create_directory(folder.file("sub"));
    writeDrawing(folder.file("sub/inner.tg4"), 800, 600, 3);
  }

  // The about form is made with the main form as its argument and handed to it before show; the
  // result tells whether the window was exposed, so SetUp can stop early.
  [[nodiscard]] bool openForms(const std::string& folder) {
    form = std::make_unique<TForm1>(QString::fromStdString(folder));
    about = std::make_unique<TForm2>(form.get());
    form->setAboutForm(about.get());
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowExposed(form.get());
  }
  // about is reset first, since it was constructed with form as its argument.
  void closeForms() {
    about.reset();
    form.reset();
  }

  QWidget* client() const { return form->Quorlin1->controlWindow()->clientArea(); }
  QString status() const { return form->Edit1->text(); }
  int16_t action() const { return form->Quorlin1->Action(); }
  // ASSERT_EQ in a void helper returns only from the helper; the caller carries on after a failed
  // lookup.
  void select(const QString& name) {
    const auto found = form->FileListBox1->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    form->FileListBox1->setCurrentItem(found.first());
  }
  // Waits until the status line leaves `busyText`.
  bool settled(const QString& busyText) {
    return QTest::qWaitFor([&] { return status() != busyText; }, WAIT_MS);
  }
  // Ends with a required OK, so a view that reports any other status fails here.
  void view(const QString& name) {
    select(name);
    form->Button1->click();
    ASSERT_TRUE(settled(QStringLiteral("Loading drawing, [ESC] aborts!,")));
    ASSERT_EQ(status(), QStringLiteral("OK"));
  }
  // A zeroed state comes back when the control offers no IQuorlinViewer.
  ViewerViewState viewState() const {
    ViewerViewState state{};
    auto viewer = com::ComPtr<IDispatch>::share(form->Quorlin1->controlDispatch())
                      .query<IQuorlinViewer>(IID_IQuorlinViewer);
    if (viewer) viewer->GetViewState(&state);
    return state;
  }
  QImage surface() const {
    // Ten rounds of event processing let pending paints land; copy() then takes the pixels apart
    // from the window's buffer.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    return form->Quorlin1->controlWindow()->surface().copy();
  }
  // The widget that gets a key pressed now: the focus, else the form.
  QWidget* keyTarget() const {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : form.get();
  }

  std::unique_ptr<TForm1> form;
  std::unique_ptr<TForm2> about;
};

}  // namespace quorlin::demo::testing
