#include "quorlin/qt/popup_menu.h"

#include <QPointer>
#include <cmath>

namespace quorlin::qt {

std::unique_ptr<QMenu> makePopupMenu(const platform::PopupMenu& menu, QWidget* parent) {
  auto shown = std::make_unique<QMenu>(parent);
  for (const platform::MenuItem& item : menu.items) {
    if (item.separator) {
      shown->addSeparator();
      continue;
    }
    QAction* action = shown->addAction(QString::fromLocal8Bit(item.text.c_str()));
    action->setData(item.id);
    action->setEnabled(item.enabled);
  }
  return shown;
}

std::optional<UINT> execPopupMenu(const platform::PopupMenu& menu, qreal devicePixelRatio, QWidget* parent) {
  // The menu has no parent, so that an owner that goes while it is up does
  // not take the menu with it.
  const QPointer<QWidget> owner(parent);
  std::unique_ptr<QMenu> shown = makePopupMenu(menu);
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  const QPoint at(static_cast<int>(std::lround(menu.at.x / ratio)), static_cast<int>(std::lround(menu.at.y / ratio)));
  QAction* chosen = shown->exec(at);
  if (!chosen || !chosen->isEnabled() || (parent && !owner)) return std::nullopt;
  return chosen->data().toUInt();
}

}  // namespace quorlin::qt
