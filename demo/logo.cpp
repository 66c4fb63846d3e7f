/*
 * Paints the logo on a true-colour canvas: a gradient band with a faint grid, a loupe over a page
 * and two lines of text. It then reduces the canvas to 8-bit indexed colour against a fixed
 * 256-entry palette made of ramps between the four logo colours.
 */
#include "logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quorlin::demo {
namespace {

constexpr int PALETTE_SIZE = 256;
const QColor NAVY(11, 31, 58);
const QColor TEAL(24, 110, 132);
const QColor AMBER(242, 169, 59);
const QColor PAPER(250, 250, 246);

QRgb mix(const QColor& a, const QColor& b, double t) {
  // Each channel is interpolated linearly and truncated; halfway from NAVY to TEAL, red is 11 + 13
  // × 0.5 = 17.5, stored as 17.
  return qRgb(static_cast<int>(a.red() + (b.red() - a.red()) * t),
              static_cast<int>(a.green() + (b.green() - a.green()) * t),
              static_cast<int>(a.blue() + (b.blue() - a.blue()) * t));
}

// Ramps between the logo's colours, so that anti-aliased edges find a near entry.
QList<QRgb> logoPalette() {
  QList<QRgb> table;
  // The last ramp gets 256 - 96 - 64 - 64 = 32 entries, so the table has exactly 256.
  constexpr int BAND = 96, TO_PAPER = 64, TO_AMBER = 64, AMBER_TO_PAPER = PALETTE_SIZE - BAND - TO_PAPER - TO_AMBER;
  for (int i = 0; i < BAND; ++i) table << mix(NAVY, TEAL, i / double(BAND - 1));
  // Steps start at (i + 1) / n, so a ramp skips its first colour, which the band already holds.
  // The last ramp divides by n + 1 and stops short of PAPER, which this ramp already reaches.
  for (int i = 0; i < TO_PAPER; ++i) table << mix(NAVY, PAPER, (i + 1) / double(TO_PAPER));
  for (int i = 0; i < TO_AMBER; ++i) table << mix(TEAL, AMBER, (i + 1) / double(TO_AMBER));
  for (int i = 0; i < AMBER_TO_PAPER; ++i) table << mix(AMBER, PAPER, (i + 1) / double(AMBER_TO_PAPER + 1));
  return table;
}

void drawBand(QPainter& painter) {
  QLinearGradient band(0, 0, LOGO_WIDTH, LOGO_HEIGHT);
  band.setColorAt(0, NAVY);
  band.setColorAt(1, TEAL);
  painter.fillRect(QRect(0, 0, LOGO_WIDTH, LOGO_HEIGHT), band);
  // A faint drawing grid, as on a technical sheet.
  painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
  for (int x = 0; x < LOGO_WIDTH; x += 24) painter.drawLine(x, 0, x, LOGO_HEIGHT);
  for (int y = 6; y < LOGO_HEIGHT; y += 24) painter.drawLine(0, y, LOGO_WIDTH, y);
}

// A Q as a loupe: a ring with a handle, a page inside it.
void drawLoupe(QPainter& painter) {
  const QPointF centre(88, 74);
  const double radius = 48;
  painter.setPen(Qt::NoPen);
  painter.setBrush(PAPER);
  painter.drawRect(QRectF(centre.x() - 22, centre.y() - 28, 44, 56));
  painter.setPen(QPen(TEAL, 3));
  for (int line = 0; line < 5; ++line)
    painter.drawLine(QPointF(centre.x() - 14, centre.y() - 16 + line * 8),
                     QPointF(centre.x() + (line % 2 ? 6 : 14), centre.y() - 16 + line * 8));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(AMBER, 14, Qt::SolidLine, Qt::RoundCap));
  painter.drawEllipse(centre, radius, radius);
  // The handle runs along the diagonal from 0.62 to 1.35 radii, starting inside the ring's stroke
  // and ending near 153, 139.
  painter.drawLine(centre + QPointF(radius * 0.62, radius * 0.62), centre + QPointF(radius * 1.35, radius * 1.35));
}

void drawName(QPainter& painter) {
  QFont name(QStringLiteral("Liberation Sans"));
  name.setPixelSize(92);
  name.setBold(true);
  painter.setFont(name);
  painter.setPen(PAPER);
  painter.drawText(QRect(176, 4, 560, 112), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorlin"));
  QFont line(QStringLiteral("Liberation Sans"));
  line.setPixelSize(22);
  painter.setFont(line);
  painter.setPen(AMBER);
  painter.drawText(QRect(180, 108, 556, 36), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("documents \u00b7 drawings \u00b7 images \u00b7 tables"));
}

}  // namespace

QImage makeLogo() {
  QImage canvas(LOGO_WIDTH, LOGO_HEIGHT, QImage::Format_RGB32);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawBand(painter);
    drawLoupe(painter);
    drawName(painter);
  }
  // ThresholdDither maps each pixel to a palette entry without diffusing error, so flat areas stay
  // flat.
  QImage logo = canvas.convertToFormat(QImage::Format_Indexed8, logoPalette(), Qt::ThresholdDither);
  logo.setColorTable(logoPalette());
  return logo;
}

}  // namespace quorlin::demo
