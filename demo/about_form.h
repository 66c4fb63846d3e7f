// TForm2, the About form: the maker's logo and seven lines naming the maker
// and how to reach it, and an OK button. It lives for the whole run and is
// only shown (modally) and hidden.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace quorlin::demo {

class TForm2 final : public QDialog {
 public:
  explicit TForm2(QWidget* parent = nullptr);

  QGroupBox* GroupBox1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Labels[7] = {};
  QPushButton* Button1 = nullptr;

 private:
  void FormCreate();
  void Button1Click();
};

}  // namespace quorlin::demo
