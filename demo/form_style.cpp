/*
 * Gives both forms their look: a substituted dialog font, absolute placement of children and
 * centring on a screen.
 */
#include "form_style.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorlin::demo {
namespace {

constexpr const char* DIALOG_FACE = "MS Sans Serif";
constexpr const char* DIALOG_FACE_STAND_IN = "Liberation Sans";
constexpr int DIALOG_FONT_PIXELS = 10;

}  // namespace

QFont dialogFont() {
  // The substitution is registered once; later calls find it already in place.
  if (QFont::substitute(DIALOG_FACE) != DIALOG_FACE_STAND_IN)
    QFont::insertSubstitution(DIALOG_FACE, DIALOG_FACE_STAND_IN);
  QFont font(DIALOG_FACE);
  font.setPixelSize(DIALOG_FONT_PIXELS);
  return font;
}

void place(QWidget* component, int left, int top, int width, int height) {
  component->setGeometry(left, top, width, height);
}

void centreOnScreen(QWidget* form) {
  const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  // A 542 x 409 form on a 1920 x 1080 screen at origin 0, 0 lands at 689, 336.
  form->move(area.x() + area.width() / 2 - form->width() / 2, area.y() + area.height() / 2 - form->height() / 2);
}

}  // namespace quorlin::demo
