// Acts as a user on menus and modal dialogs that a call shows in its own
// event loop (QMenu::exec, QDialog::exec): a timer looks for the popup or
// the modal window on top and hands each new one to the test's steps. A
// watchdog closes whatever is still up after a few seconds, so that a test
// whose steps miss cannot hang; it then counts as timed out.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

namespace quorlin::qt::testing {

class PopupDriver {
 public:
  explicit PopupDriver(std::function<void(QWidget&)> steps, int timeoutMs = 5000) : steps_(std::move(steps)) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
    poll_.start();
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { closeEverything(); });
    watchdog_.start(timeoutMs);
  }
  bool timedOut() const { return timedOut_; }
  int shown() const { return shown_; }

  // Clicks the menu's action of command `id` as a user does.
  static bool choose(QMenu& menu, unsigned id) {
    for (QAction* action : menu.actions()) {
      if (action->isSeparator() || action->data().toUInt() != id) continue;
      QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
      return true;
    }
    return false;
  }

 private:
  static QWidget* top() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::activeModalWidget();
  }
  void look() {
    QWidget* shown = top();
    if (!shown || shown == last_ || !shown->isVisible()) return;
    last_ = shown;
    ++shown_;
    // Each step runs from its own timer, so that this one keeps looking in
    // the event loops the step opens.
    QPointer<QWidget> alive(shown);
    QTimer::singleShot(0, [this, alive] {
      if (alive) steps_(*alive);
    });
  }
  void closeEverything() {
    timedOut_ = true;
    for (int i = 0; i < 10 && top(); ++i) {
      QWidget* shown = top();
      if (auto* dialog = qobject_cast<QDialog*>(shown))
        dialog->done(QDialog::Rejected);
      else
        shown->close();
      QCoreApplication::processEvents();
    }
  }

  std::function<void(QWidget&)> steps_;
  QTimer poll_;
  QTimer watchdog_;
  QPointer<QWidget> last_;
  int shown_ = 0;
  bool timedOut_ = false;
};

}  // namespace quorlin::qt::testing
