/*
 * Builds the fixed-size modal About dialog: a group box holding the logo, drawn at run time and
 * stretched into a 222 x 53 frame, then seven text lines below it with the first in bold, and an
 * OK button that accepts the dialog. The constructor places every child at fixed pixel positions,
 * names them and then centres the dialog.
 */
#include "about_form.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "form_style.h"
#include "logo.h"

namespace quorlin::demo {
namespace {

constexpr int CLIENT_WIDTH = 260;
constexpr int CLIENT_HEIGHT = 260;
constexpr int FIRST_LINE_TOP = 98;
constexpr int LINE_HEIGHT = 16;

// The maker's name first (bold), then how to reach it.
constexpr const char* LINES[7] = {
    "Corvalen",
    "Quorlin viewer control 1.0",
    "Scanned documents, drawings, images, tables",
    "Corvalen, Harbour Road 12",
    "Mail: support@corvalen.example",
    "Web: www.corvalen.example",
    "Licences: sales@corvalen.example",
};

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setWindowTitle(FORM_CAPTION);
  setFont(dialogFont());
  setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);
  setModal(true);

  GroupBox1 = new QGroupBox(QStringLiteral("Information"), this);
  place(GroupBox1, 7, 0, 247, 222);
  Image1 = new QLabel(GroupBox1);
  place(Image1, 13, 36, 222, 53);
  Image1->setScaledContents(true);  // the picture is stretched to the frame
  Image1->setPixmap(QPixmap::fromImage(makeLogo()));
  // Line i sits at 98 + 16 i, so the seventh (i = 6) starts at 194 and ends at 207, inside the
  // 222-pixel group box.
  for (int i = 0; i < 7; ++i) {
    Labels[i] = new QLabel(QString::fromLatin1(LINES[i]), GroupBox1);
    place(Labels[i], 13, FIRST_LINE_TOP + i * LINE_HEIGHT, 222, 13);
  }
  QFont bold = Labels[0]->font();
  bold.setBold(true);
  Labels[0]->setFont(bold);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  place(Button1, 91, 228, 85, 26);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  setObjectName(QStringLiteral("Form2"));
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Image1->setObjectName(QStringLiteral("Image1"));
  Button1->setObjectName(QStringLiteral("Button1"));
  for (int i = 0; i < 7; ++i) Labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
  // This runs after setFixedSize, so centring works with the final 260 x 260 size.
  FormCreate();
}

void TForm2::FormCreate() { centreOnScreen(this); }

void TForm2::Button1Click() { accept(); }

}  // namespace quorlin::demo
