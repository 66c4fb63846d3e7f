// The runtime's template dialogs as real Qt dialogs. Each control of the
// template becomes its widget (QPushButton, QGroupBox, QLabel, QLineEdit, a
// pair of arrow buttons for an up-down control, QCheckBox, QListWidget,
// QComboBox, a picture's QLabel) at the pixels the runtime worked out from
// the dialog font's units, in that font. The runtime keeps each control's
// state: a user's typing, ticking, selecting and clicking reach it through
// the runtime's own user actions, which send the handler its notifications,
// and after each the widgets show the state the handler left. Esc and the
// window's close button are the Cancel command. Message boxes are
// QMessageBoxes.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quorlin/platform/dialog.h"

namespace quorlin::qt {

class QUORLIN_EXPORT QtDialogPresenter final : public platform::DialogPresenter {
 public:
  // Without a QApplication the dialog ends as Cancel.
  void runModal(HWND dialog) override;
  int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;

  // Called from the dialog's event loop once it shows, with the Qt dialog
  // and the runtime's handle (pictures of dialogs, tests).
  std::function<void(QDialog& shown, HWND dialog)> onShown;

 private:
  // The family Qt knows the runtime's font file by, the file added once.
  QString familyOf(const std::string& fontFile, const std::string& fontName);
  std::map<std::string, QString> families_;
};

// The widgets of a dialog this presenter shows, one a template control, in
// the order of DialogState::items.
QUORLIN_EXPORT std::vector<QWidget*> dialogItemWidgets(QDialog& shown);

// Makes a QtDialogPresenter the thread's presenter while any holder lives
// (ControlWindow holds one); the last holder to go puts the runtime's
// headless presenter back.
class QUORLIN_EXPORT DialogPresenterUse {
 public:
  DialogPresenterUse();
  ~DialogPresenterUse();
  DialogPresenterUse(const DialogPresenterUse&) = delete;
  DialogPresenterUse& operator=(const DialogPresenterUse&) = delete;
};

}  // namespace quorlin::qt
