// The runtime's popup menus as real QMenus: text items (a & marks the
// mnemonic, as in the runtime's texts), grayed items and separators.
#pragma once

#include <QMenu>
#include <memory>
#include <optional>

#include "quorlin/platform/user.h"

namespace quorlin::qt {

// A QMenu of the items; each action's data is its command id.
QUORLIN_EXPORT std::unique_ptr<QMenu> makePopupMenu(const platform::PopupMenu& menu, QWidget* parent = nullptr);

// Shows the menu at its screen point (device pixels of a screen of
// `devicePixelRatio`) until the user chooses an enabled item (its id) or
// dismisses it (nothing).
QUORLIN_EXPORT std::optional<UINT> execPopupMenu(const platform::PopupMenu& menu, qreal devicePixelRatio,
                                                 QWidget* parent = nullptr);

}  // namespace quorlin::qt
