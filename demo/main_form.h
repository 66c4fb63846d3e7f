// TForm1, the demo's main form: the file panes, the control in its "Image"
// group, the command buttons and the mouse-mode list, and the progress and
// status lines. Everything it does to the control is a property write
// through the TQuorlin wrapper; the control's events come back to the
// Quorlin1 handlers. Key preview: the form sees every key of its components
// first, so Esc stops whatever the control is doing.
#pragma once

#include <QWidget>

#include "status_texts.h"
#include "tquorlin.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorlin::demo {

class DirectoryListBox;
class DriveComboBox;
class FileListBox;
class TForm2;

class TForm1 final : public QWidget {
 public:
  // The panes open on `startFolder`; `about` is shown by the About button.
  explicit TForm1(const QString& startFolder, QWidget* parent = nullptr);
  ~TForm1() override;
  void setAboutForm(TForm2* about) { about_ = about; }

  QGroupBox* GroupBox1 = nullptr;
  FileListBox* FileListBox1 = nullptr;
  DirectoryListBox* DirectoryListBox1 = nullptr;
  DriveComboBox* DriveComboBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button7 = nullptr;
  QPushButton* Button9 = nullptr;
  QPushButton* Button10 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QUORLINLib::TQuorlin* Quorlin1 = nullptr;

  const StatusTexts& statusTexts() const { return statusTexts_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void makeFilePanes(const QString& startFolder);
  void makeCommands();
  void makeInfo();
  void makeImage();
  void setTabOrder();
  void nameComponents();

  void FormCreate();
  void FormKeyPress(int key);
  void DirectoryListBox1Change();
  void DriveComboBox1Change();
  void FileListBox1DblClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Button9Click();
  void Button10Click();
  void Quorlin1ClickIn(int16_t button, int32_t x, int32_t y);
  void Quorlin1ClickOut(int16_t button, int32_t x, int32_t y);
  void Quorlin1Progress(int16_t percent);
  void Quorlin1ViewComplete(int16_t status);

  // The hourglass, `text` in the status line at once.
  void busy(const QString& text);
  void viewSelectedFile();

  TForm2* about_ = nullptr;
  StatusTexts statusTexts_;
};

// The screen cursor: `shape` over every window of the program until it is
// set back to the default (Qt::ArrowCursor).
void setScreenCursor(Qt::CursorShape shape);

}  // namespace quorlin::demo
