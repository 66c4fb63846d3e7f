// QuorlinDemo [FOLDER]: the demo host. The main form and the About form are
// made in that order and the program runs until the main form closes or Exit
// ends it. The file panes open on FOLDER, or on the current folder.
#include <QApplication>
#include <cstdio>
#include <memory>

#include "about_form.h"
#include "main_form.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  const QString startFolder = arguments.size() > 1 ? arguments.at(1) : QString();
  quorlin::demo::TForm1 form1(startFolder);
  if (!form1.Quorlin1->hasControl()) {
    std::fprintf(stderr, "QuorlinDemo: %s\n", form1.Quorlin1->errorString().toLocal8Bit().constData());
    return 1;
  }
  quorlin::demo::TForm2 form2(&form1);
  form1.setAboutForm(&form2);
  form1.show();
  return QApplication::exec();
}
